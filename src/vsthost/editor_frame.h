// The windows the VstHost puts into the property page for a plug-in's user
// interface: the frame, a plain child window of class "VSTPWindowClass" that
// holds either the plug-in's own editor or the generic parameter editor, and
// inside it, for a plug-in's own editor, the editor parent. Windows only.
#pragma once

#ifdef _WIN32
#include <windows.h>

namespace ambrelink {

class VstHost;

inline constexpr char frameClassName[] = "VSTPWindowClass";

class EditorFrame {
public:
    // Registers the class for the first frame and makes the frame window,
    // 5 x 5 at 0, 0 of the parent window.
    EditorFrame(HINSTANCE moduleInstance, HWND parentWindow, VstHost& host);
    // Destroys the window; the last frame unregisters the class.
    virtual ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    HWND frameWindow = nullptr;
    HINSTANCE moduleInstance = nullptr;
    HWND parentWindow = nullptr;
    VstHost* host = nullptr;
};

// Frames alive now; the class is registered while this is above 0. Only the
// window thread changes it.
int frameClassUsers();

// The plain window inside the frame that parents a plug-in's own editor.
inline constexpr char editorParentClassName[] = "TmpWindowClass";

// Registers "TmpWindowClass" (a second registration fails harmlessly). The
// last frame to go unregisters it together with the frame class: editor
// parents live only inside frames, and a class left registered would point
// at this library's code after it is unloaded.
void registerEditorParentClass(HINSTANCE moduleInstance);

}  // namespace ambrelink
#endif
