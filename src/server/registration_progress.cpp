#include "server/registration_progress.h"

#include "catalog/library_state.h"

namespace ambrelink {

INT_PTR CALLBACK registrationProgressDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

HWND openRegistrationProgress() {
    return CreateDialogParamA(moduleInstance, MAKEINTRESOURCEA(registrationProgressDialogId), nullptr,
                              registrationProgressDialogProc, 0);
}

void showRegistrationProgress(HWND progress, const char* pluginName) {
    if (!progress) return;
    LRESULT line = SendDlgItemMessageA(progress, registrationProgressList, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(pluginName));
    if (line >= 0) SendDlgItemMessageA(progress, registrationProgressList, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    // Registration does not pump messages while it works: paint now, so the
    // list shows each name as it is reached.
    UpdateWindow(progress);
}

void closeRegistrationProgress(HWND progress) {
    if (progress) DestroyWindow(progress);
}

}  // namespace ambrelink
