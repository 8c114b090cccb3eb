#include "ui/generic_editor.h"

#include <cmath>
#include <cstring>
#include <new>

#include "catalog/library_state.h"
#include "ui/panel_resources.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

constexpr int barBitmapId = 159;        // 200 x 6
constexpr int rowBitmapId = 157;        // 240 x 20
constexpr int activeRowBitmapId = 158;  // 240 x 20
constexpr int barLeft = 20;
constexpr int barTop = 12;
constexpr int barHeight = 6;
constexpr COLORREF textColour = RGB(0x33, 0x33, 0x66);
// A single mouse step this long or longer is taken for a jump, not a drag.
constexpr LONG largestDragStep = 100;
// Plug-ins write texts of their own length; they get pluginTextBytes of
// room (vst_host.h), and what is kept is cut to a row's text buffer.
// The value shown when a plug-in writes no text.
constexpr char blankValue[] = "        ";

struct PluginText {
    char text[pluginTextBytes];
    explicit PluginText(const char* initial = "") {
        std::memset(text, 0, sizeof text);
        std::memcpy(text, initial, strnlen(initial, sizeof text - 1));
    }
    // Copies what the plug-in wrote into a row's buffer, cut and terminated.
    void keepIn(GenericEditor::Text& field) {
        const size_t length = strnlen(text, GenericEditor::textBytes - 1);
        std::memcpy(field, text, length);
        field[length] = '\0';
    }
};

struct TextLockHold {
    explicit TextLockHold(CRITICAL_SECTION& section) : held(section) { EnterCriticalSection(&held); }
    ~TextLockHold() { LeaveCriticalSection(&held); }
    CRITICAL_SECTION& held;
};

// Float arithmetic rounded to single precision. The 32-bit build without
// SSE arithmetic works on the x87 unit, which keeps more precision than a
// float until the value is stored: 0.7f x 200 would be 139.99999... there
// and 140 everywhere else. Going through memory rounds it as the other
// builds do, so bars and drags agree between the two DLLs.
#if defined(__i386__) && !defined(__SSE2_MATH__)
inline float single(float value) {
    volatile float stored = value;
    return stored;
}
#else
inline float single(float value) { return value; }
#endif

GenericEditor* editorOf(HWND window) {
    return reinterpret_cast<GenericEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void copyBitmap(HDC target, HBITMAP bitmap, int x, int y, int width, int height) {
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(target, x, y, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void drawCentred(HDC dc, const char* text, int left, int top, int right, int bottom) {
    RECT area = {left, top, right, bottom};
    DrawTextA(dc, text, -1, &area, DT_CENTER);
}

}  // namespace

ParameterEditor* createGenericEditor(HWND frameWindow, VstHost& host) {
    return new (std::nothrow) GenericEditor(frameWindow, host);
}

GenericEditor::GenericEditor(HWND frameWindow, VstHost& owner) : window(frameWindow), host(owner) {
    InitializeCriticalSection(&textLock);
    windowThread = GetWindowThreadProcessId(window, nullptr);
    const int32_t count = host.getNumParams();
    rowCount = count > 0 ? count : 0;

    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GenericEditor::windowProc));
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    font = panelResources().font;
    values = new (std::nothrow) float[rowCount]();
    names = new (std::nothrow) Text[rowCount]();
    labels = new (std::nothrow) Text[rowCount]();
    displays = new (std::nothrow) Text[rowCount]();
    // Without its arrays the editor shows no rows rather than fail.
    if (!values || !names || !labels || !displays) rowCount = 0;

    barBitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(barBitmapId));
    rowBitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(rowBitmapId));
    activeRowBitmap = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(activeRowBitmapId));

    for (int32_t i = 0; i < rowCount; ++i) {
        values[i] = host.getParameter(i);
        PluginText label, display, name;
        host.getParamLabel(i, label.text);
        host.getParamDisplay(i, display.text);
        host.getParamName(i, name.text);
        label.keepIn(labels[i]);
        display.keepIn(displays[i]);
        name.keepIn(names[i]);
    }
}

GenericEditor::~GenericEditor() {
    delete[] values;
    delete[] names;
    delete[] labels;
    delete[] displays;
    if (barBitmap) DeleteObject(barBitmap);
    if (rowBitmap) DeleteObject(rowBitmap);
    if (activeRowBitmap) DeleteObject(activeRowBitmap);
    DeleteCriticalSection(&textLock);
}

void GenericEditor::parameterEdited(int32_t index, float value) {
    host.setParameter(index, value);
    host.afterParameterEdit(index, value);
}

void GenericEditor::parameterChanged(int32_t index, float value) {
    if (index < 0 || index >= rowCount) return;
    PluginText display(blankValue);
    host.getParamDisplay(index, display.text);
    {
        TextLockHold hold(textLock);
        display.keepIn(displays[index]);
        values[index] = value;
    }
    // Changes from other threads (a controller sweep on the streaming
    // thread) are shown at the next idle call: invalidating the window on
    // each of them would keep a paint always waiting on the window thread,
    // and paints go before its timers, the idle timer among them.
    if (GetCurrentThreadId() == windowThread)
        InvalidateRect(window, nullptr, FALSE);
    else
        repaintDue.store(true);
}

void GenericEditor::idle() {
    if (repaintDue.exchange(false)) InvalidateRect(window, nullptr, FALSE);
}

GenericEditor::Row GenericEditor::row(int32_t index) {
    Row shown = {};
    if (index < 0 || index >= rowCount) return shown;
    TextLockHold hold(textLock);
    shown.value = values[index];
    std::memcpy(shown.name, names[index], textBytes);
    std::memcpy(shown.display, displays[index], textBytes);
    std::memcpy(shown.label, labels[index], textBytes);
    return shown;
}

int GenericEditor::barWidth(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value >= 1.0f) return barLength;
    return static_cast<int>(single(value * barLength));
}

void GenericEditor::paint() {
    HDC dc = GetDC(window);
    for (int32_t i = 0; i < rowCount; ++i) {
        const int top = rowHeight * i;
        copyBitmap(dc, i == selectedRow ? activeRowBitmap : rowBitmap, 0, top, rowWidth, rowHeight);
        copyBitmap(dc, barBitmap, barLeft, top + barTop, barWidth(row(i).value), barHeight);
    }
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetTextColor(dc, textColour);
    SetBkMode(dc, TRANSPARENT);
    for (int32_t i = 0; i < rowCount; ++i) {
        const int top = rowHeight * i + 2;
        const Row shown = row(i);
        drawCentred(dc, shown.name, 16, top, 100, top + 10);
        drawCentred(dc, shown.display, 110, top, 180, top + 10);
        drawCentred(dc, shown.label, 185, top, 230, top + 10);
    }
    SelectObject(dc, previousFont);
    ReleaseDC(window, dc);
}

void GenericEditor::onButtonDown(int y) {
    SetCapture(window);
    POINT cursor = {};
    GetCursorPos(&cursor);
    lastCursorX = cursor.x;
    lastCursorY = cursor.y;
    const int32_t hit = y >= 0 ? y / rowHeight : -1;
    if (hit < 0 || hit >= rowCount) {
        selectedRow = -1;
        return;
    }
    selectedRow = hit;
    InvalidateRect(window, nullptr, FALSE);
}

void GenericEditor::onMouseMove() {
    if (selectedRow == -1) return;
    POINT cursor = {};
    GetCursorPos(&cursor);
    const LONG step = cursor.x - lastCursorX;
    float value = row(selectedRow).value;
    if (step > -largestDragStep && step < largestDragStep)
        value = single(value + single(static_cast<float>(step) / barLength));
    if (!(value >= 0.0f)) value = 0.0f;  // also NaN
    if (value > 1.0f) value = 1.0f;
    {
        TextLockHold hold(textLock);
        values[selectedRow] = value;
    }
    parameterEdited(selectedRow, value);
    lastCursorX = cursor.x;
    lastCursorY = cursor.y;
    InvalidateRect(window, nullptr, FALSE);
}

void GenericEditor::onButtonUp() {
    if (GetCapture() == window) ReleaseCapture();
    if (selectedRow != -1) InvalidateRect(window, nullptr, FALSE);
    selectedRow = -1;
}

LRESULT CALLBACK GenericEditor::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (GenericEditor* editor = editorOf(window)) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            editor->host.closeEditor();
        }
        return 1;
    }
    const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    GenericEditor* editor = editorOf(window);
    if (!editor) return result;
    switch (message) {
    case WM_PAINT:
        editor->paint();
        break;
    case WM_LBUTTONDOWN:
        editor->onButtonDown(static_cast<short>(HIWORD(lParam)));
        break;
    case WM_MOUSEMOVE:
        editor->onMouseMove();
        break;
    case WM_LBUTTONUP:
        editor->onButtonUp();
        break;
    default:
        break;
    }
    return result;
}

}  // namespace ambrelink
