#include "ui/page_dialogs.h"

#include <cstring>

#include "catalog/library_state.h"
#include "filter/adapter_filter.h"
#include "ui/panel_window.h"
#include "ui/property_page.h"
#include "vsthost/vst_host.h"

namespace ambrelink {

char programNameBuffer[programNameBufferBytes] = {};

void clearProgramNameBuffer() { std::memset(programNameBuffer, 0, sizeof programNameBuffer); }

namespace {

// Any command ends it: the OK button, Escape and the close box alike.
INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// Closes only through OK: the dialog has no Cancel button and no system
// menu, and Escape does nothing. The panel comes in the creation parameter,
// so the confirmed name can repaint it.
INT_PTR CALLBACK programNameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SendDlgItemMessageA(dialog, programNameEditId, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(programNameBuffer));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        SendDlgItemMessageA(dialog, programNameEditId, WM_GETTEXT, programNameDialogLimit,
                            reinterpret_cast<LPARAM>(programNameBuffer));
        programNameBuffer[programNameDialogLimit - 1] = '\0';
        InvalidateRect(reinterpret_cast<HWND>(GetWindowLongPtrA(dialog, DWLP_USER)), nullptr, FALSE);
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void showAboutDialog(HWND panel) {
    DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(aboutDialogId), panel, aboutDialogProc, 0);
}

void editProgramName(HWND panel, AdapterPropertyPage& page) {
    VstHost* host = page.filter ? page.filter->host : nullptr;
    if (!host) return;
    clearProgramNameBuffer();
    host->getProgramName(host->getProgram(), programNameBuffer);
    programNameBuffer[programNameBufferBytes - 1] = '\0';
    if (DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(programNameDialogId), panel, programNameDialogProc,
                        reinterpret_cast<LPARAM>(panel)) == -1)
        return;  // the dialog could not be made: nothing was edited
    // The host may have taken the page, or its filter, away while the
    // dialog ran; a page that goes destroys its panel first.
    if (!IsWindow(panel) || pageOfPanel(panel) != &page || !page.filter) return;
    host = page.filter->host;
    if (host) host->setProgramName(host->getProgram(), programNameBuffer);
}

}  // namespace ambrelink
