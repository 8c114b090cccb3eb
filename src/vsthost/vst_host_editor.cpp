// VstHost: the editor windows, their idle calls and the generic editor's
// parameter notices. The native build has no windows: there no editor is
// ever open.
#include "vsthost/vst_host.h"

#ifdef _WIN32
#include <new>

#include "catalog/library_state.h"
#include "vsthost/editor_frame.h"
#endif

namespace ambrelink {
namespace {

#ifdef _WIN32
// The panel strip above the editor, as tall as the page's panel.
constexpr int panelHeight = 30;
#endif

// Calls a thread is making into generic editors now, so a close from inside
// such a call (a plug-in that pumps messages while it formats a value) does
// not wait for itself.
thread_local int32_t genericEditorCallsHere = 0;

}  // namespace

#ifdef _WIN32

void VstHost::openEditor(HWND parent) {
    if (!effect) return;
    if (!editorOpen) {
        EditorFrame* frame = new (std::nothrow) EditorFrame(moduleInstance, parent, *this);
        if (!frame) return;
        if (!frame->frameWindow) {
            delete frame;
            return;
        }
        editorFrame = frame;
        HWND frameWindow = frame->frameWindow;
        SetWindowTextA(frameWindow, displayName);
        if (effect->flags & effFlagsHasEditor) {
            registerEditorParentClass(moduleInstance);
            editorParent = CreateWindowExA(WS_EX_CONTROLPARENT, editorParentClassName, nullptr,
                                           WS_CHILD | WS_VISIBLE | WS_GROUP, 0, 0, 5, 5, frameWindow, nullptr,
                                           moduleInstance, nullptr);
            SetWindowLongPtrA(editorParent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            const PluginEntry& entry = owner.catalogEntry();
            SetWindowPos(frameWindow, nullptr, 0, panelHeight, entry.cxEditor, entry.cyEditor,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowPos(editorParent, nullptr, 0, 0, entry.cxEditor, entry.cyEditor, SWP_NOZORDER | SWP_NOACTIVATE);
            dispatch(effEditOpen, 0, 0, editorParent);
            editorOpen = true;
            dispatch(effEditIdle);
        } else {
            genericEditor.store(createGenericEditor(frameWindow, *this));
            editorOpen = true;
        }
    }
    if (editorFrame) {
        InvalidateRect(editorFrame->frameWindow, nullptr, TRUE);
        UpdateWindow(editorFrame->frameWindow);
    }
}

// Closes whatever openEditor made, also after unload has cleared effect: the
// plug-in is told through the record kept for closing, and the windows go
// even when no record is left, so no editor window outlives its plug-in.
void VstHost::closeEditor() {
    if (!editorOpen) return;
    editorOpen = false;
    if (HWND pluginParent = editorParent) {
        editorParent = nullptr;
        if (AEffect* record = effect ? effect : closingEffect) sendGuarded(record, effEditClose);
        DestroyWindow(pluginParent);
    }
    // No message reaches the frame's object, or the generic editor that took
    // the frame over, from here on.
    if (editorFrame && editorFrame->frameWindow) SetWindowLongPtrA(editorFrame->frameWindow, GWLP_USERDATA, 0);
    retireGenericEditor();
    delete editorFrame;
    editorFrame = nullptr;
}

HWND VstHost::editorFrameWindow() const { return editorFrame ? editorFrame->frameWindow : nullptr; }

#else

// No windows in this build: the editor stays closed.
void VstHost::openEditor(HWND) {}
void VstHost::closeEditor() { editorOpen = false; }
HWND VstHost::editorFrameWindow() const { return nullptr; }

#endif

void VstHost::idleEditor() {
    if (!editorOpen || !effect) return;
    if (editorParent) {
        dispatch(effEditIdle);
        return;
    }
    ++genericEditorCalls;
    ++genericEditorCallsHere;
    if (ParameterEditor* editor = genericEditor.load()) editor->idle();
    --genericEditorCallsHere;
    --genericEditorCalls;
}

void VstHost::notifyGenericEditor(int32_t index, float value) {
    ++genericEditorCalls;
    ++genericEditorCallsHere;
    if (ParameterEditor* editor = genericEditor.load()) editor->parameterChanged(index, value);
    --genericEditorCallsHere;
    --genericEditorCalls;
}

void VstHost::retireGenericEditor() {
    ParameterEditor* editor = genericEditor.exchange(nullptr);
    if (!editor) return;
    // Calls that loaded the editor before the exchange finish first; those
    // of this thread are further up its own stack.
    while (genericEditorCalls.load() > genericEditorCallsHere) Sleep(0);
    if (genericEditorCallsHere == 0)
        delete editor;
    else if (!retiredGenericEditor)
        retiredGenericEditor = editor;  // deleted with the host
    // (a second one retired that way is left alone: it may still be in use)
}

}  // namespace ambrelink
