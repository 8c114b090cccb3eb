#include "ui/panel_window.h"

namespace ambrelink {

// The class is registered when the library loads so pages can make panels
// at any time. Drawing, menus and clicks come with the page panel itself;
// until then a panel window behaves as a plain window.
LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace ambrelink
