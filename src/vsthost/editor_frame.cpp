/*
 * Creates and destroys the child windows around a plug-in's editor and routes their messages. A
 * frame window stores its EditorFrame's address in its user data, where the window procedure looks
 * it up to reach the host. All frames share one live count, which decides when the frame class is
 * registered and when both window classes are unregistered.
 */
#ifdef _WIN32
#include "vsthost/editor_frame.h"

#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

int liveFrames = 0;

// Null while CreateWindowExA is still sending its creation messages, because the constructor
// stores the pointer only afterwards.
EditorFrame* frameOf(HWND window) {
    return reinterpret_cast<EditorFrame*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The frame draws nothing itself; it passes a close request to the host and
// timer messages to the editor's idle call.
LRESULT CALLBACK frameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (EditorFrame* frame = frameOf(window)) {
            // Cleared before the host is called, so timer messages or a second close request
            // arriving during closeEditor find no frame.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            frame->host->closeEditor();
        }
        // Skips DefWindowProcA, which would destroy the window itself on WM_CLOSE.
        return 1;
    }
    LRESULT result = DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
    case WM_GETDLGCODE:
        return 0;
    case WM_TIMER:
        if (EditorFrame* frame = frameOf(window)) frame->host->idleEditor();
        return result;
    default:
        return result;
    }
}

// Repaints every descendant, then each descendant's own descendants again:
// some editors draw their controls only when asked this directly.
BOOL CALLBACK repaintDescendants(HWND window, LPARAM) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    // EnumChildWindows already descends through all levels, so repaints multiply with depth: a
    // window three levels down is repainted four times.
    EnumChildWindows(window, repaintDescendants, 0);
    return TRUE;
}

LRESULT CALLBACK editorParentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETDLGCODE) return 0;
    if (message == WM_PAINT) {
        EnumChildWindows(window, repaintDescendants, 0);
        ValidateRect(window, nullptr);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerClass(HINSTANCE moduleInstance, const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

}  // namespace

int frameClassUsers() { return liveFrames; }

void registerEditorParentClass(HINSTANCE moduleInstance) {
    registerClass(moduleInstance, editorParentClassName, editorParentWindowProc);
}

EditorFrame::EditorFrame(HINSTANCE instance, HWND parent, VstHost& owner) : moduleInstance(instance), host(&owner) {
    if (liveFrames == 0) registerClass(moduleInstance, frameClassName, frameWindowProc);
    // Counted even if window creation fails below, since the destructor decrements regardless.
    ++liveFrames;
    parentWindow = parent;
    frameWindow = CreateWindowExA(WS_EX_CONTROLPARENT, frameClassName, "VST PlugIn", WS_CHILD | WS_VISIBLE | WS_GROUP,
                                  0, 0, 5, 5, parentWindow, nullptr, moduleInstance, nullptr);
    if (frameWindow) SetWindowLongPtrA(frameWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

EditorFrame::~EditorFrame() {
    if (frameWindow) {
        // No message reaches this object from here on.
        SetWindowLongPtrA(frameWindow, GWLP_USERDATA, 0);
        DestroyWindow(frameWindow);
        frameWindow = nullptr;
    }
    // Comes after DestroyWindow, which also takes the child windows along: a class cannot be
    // unregistered while a window of it exists.
    if (--liveFrames == 0) {
        UnregisterClassA(frameClassName, moduleInstance);
        UnregisterClassA(editorParentClassName, moduleInstance);
    }
}

}  // namespace ambrelink
#endif
