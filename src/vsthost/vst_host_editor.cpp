// VstHost: the editor and the preset and bank file operations. The editor
// windows and the file formats are built with their own features; until
// then no editor is ever open, and the file operations leave both the file
// and the plug-in alone.
#include "vsthost/vst_host.h"

namespace ambrelink {

void VstHost::openEditor(HWND parent) {
    // No editor window exists in this build yet: editorOpen stays false.
    editorParent = parent;
}

void VstHost::closeEditor() {
    // Nothing is open, so there is nothing to close.
    if (!editorOpen) return;
    editorOpen = false;
}

void VstHost::idleEditor() {
    // The plug-in's editor is idled only while it is open.
    if (!editorOpen) return;
}

}  // namespace ambrelink
