// The fixed dialog (template 168) that names a plug-in which faulted while
// it was being loaded.
#pragma once

#include <windows.h>

namespace ambrelink {

// Identifiers inside dialog template 168.
constexpr int seriousErrorDialogId = 168;
constexpr int seriousErrorNameField = 1001;

// The name the dialog shows; callers point it at a catalogue entry's
// FullName just before they show the dialog.
extern const char* seriousErrorName;

INT_PTR CALLBACK seriousErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Points seriousErrorName at the name and runs dialog 168 modally, with no
// owner window, until the user presses OK.
void showSeriousErrorDialog(const char* pluginName);

}  // namespace ambrelink
