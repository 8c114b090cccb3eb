// The window procedure of the "PanelClass" windows: the strip across the top
// of a plug-in's property page.
#pragma once

#include <windows.h>

namespace ambrelink {

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ambrelink
