#include "catalog/serious_error_dialog.h"

#include "catalog/library_state.h"

namespace ambrelink {

const char* seriousErrorName = "";

INT_PTR CALLBACK seriousErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, seriousErrorNameField, seriousErrorName);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

void showSeriousErrorDialog(const char* pluginName) {
    seriousErrorName = pluginName;
    DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(seriousErrorDialogId), nullptr, seriousErrorDialogProc, 0);
}

}  // namespace ambrelink
