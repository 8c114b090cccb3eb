// The generic parameter editor: for a plug-in without an editor of its own,
// one row per parameter (name, value text, unit label and a bar for the
// normalised value), 20 pixels high and 240 wide, drawn from three bitmaps
// and the panel font. Dragging a row sideways changes its parameter: 200
// pixels sweep the whole range. It takes over the editor frame's window.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "vsthost/parameter_editor.h"

namespace ambrelink {

class VstHost;

class GenericEditor : public ParameterEditor {
public:
    static constexpr int rowHeight = 20;
    static constexpr int rowWidth = 240;
    static constexpr int barLength = 200;
    static constexpr size_t textBytes = 32;
    using Text = char[textBytes];

    // Reads the parameters' names, labels, values and value texts through
    // the host, and takes over the window's message handling.
    GenericEditor(HWND window, VstHost& host);
    ~GenericEditor() override;
    GenericEditor(const GenericEditor&) = delete;
    GenericEditor& operator=(const GenericEditor&) = delete;

    // A value the user dragged to: to the host, which calls parameterChanged.
    virtual void parameterEdited(int32_t index, float value);
    void parameterChanged(int32_t index, float value) override;
    virtual void paint();
    // Repaints what other threads changed since the last idle call.
    void idle() override;

    int32_t rows() const { return rowCount; }
    int32_t selected() const { return selectedRow; }
    // What row `index` shows now: its value and texts (copies, taken under
    // the lock that parameterChanged writes under).
    struct Row {
        float value;
        Text name, display, label;
    };
    Row row(int32_t index);

    // The bar's length in pixels for a value: the value clamped to 0..1
    // (NaN as 0) times the bar length, truncated.
    static int barWidth(float value);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onButtonDown(int y);
    void onMouseMove();
    void onButtonUp();

    HWND window;
    VstHost& host;
    HBITMAP barBitmap = nullptr;
    HBITMAP rowBitmap = nullptr;
    HBITMAP activeRowBitmap = nullptr;
    HFONT font = nullptr;
    LONG lastCursorX = 0;
    LONG lastCursorY = 0;
    int32_t rowCount = 0;
    int32_t selectedRow = -1;
    float* values = nullptr;
    Text* names = nullptr;
    Text* labels = nullptr;
    Text* displays = nullptr;
    // parameterChanged may come from any thread; values and displays are
    // written and copied for painting under this lock.
    CRITICAL_SECTION textLock;
    // The thread that owns the window, and whether a change made on another
    // thread waits for the next idle call to be shown.
    DWORD windowThread = 0;
    std::atomic<bool> repaintDue{false};
};

}  // namespace ambrelink
