// The small window (dialog template 169) that lists each plug-in as
// self-registration reaches it.
#pragma once

#include <windows.h>

namespace ambrelink {

constexpr int registrationProgressDialogId = 169;
constexpr int registrationProgressList = 1004;

INT_PTR CALLBACK registrationProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog 169, modeless and without an owner, from the library's resources;
// null if it could not be made (registration goes on without it).
HWND openRegistrationProgress();

// Adds a plug-in's name to the list and selects that line.
void showRegistrationProgress(HWND progress, const char* pluginName);

void closeRegistrationProgress(HWND progress);

}  // namespace ambrelink
