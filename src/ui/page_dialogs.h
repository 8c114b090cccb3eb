// The two dialogs the page panel opens: About (resource 160) and Program
// name (resource 163), and the one text buffer the whole library shares for
// the program name being edited.
#pragma once

#include <windows.h>

#include <cstddef>

namespace ambrelink {

class AdapterPropertyPage;

inline constexpr int aboutDialogId = 160;
inline constexpr int programNameDialogId = 163;
inline constexpr int programNameEditId = 1002;
// The longest name the dialog takes, with its terminating zero.
inline constexpr int programNameDialogLimit = 24;

inline constexpr std::size_t programNameBufferBytes = 80;
extern char programNameBuffer[programNameBufferBytes];
void clearProgramNameBuffer();

// The modal About dialog, owned by the panel.
void showAboutDialog(HWND panel);

// Lets the user rename the current program of the page's filter: the modal
// Program name dialog, owned by the panel, then the new name to the host.
void editProgramName(HWND panel, AdapterPropertyPage& page);

}  // namespace ambrelink
