// The page panel: the strip across the top of the property page, drawn from
// the library's panel bitmaps and font. It shows the current program, the
// Tools button and the MIDI port and channel, and turns clicks on them into
// the menus and dialogs. Its window ("PanelClass") carries its page in its
// user data and keeps no state of its own.
#pragma once

#include <windows.h>

namespace ambrelink {

class AdapterPropertyPage;

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The page in the panel window's user data, or null.
AdapterPropertyPage* pageOfPanel(HWND panel);

}  // namespace ambrelink
