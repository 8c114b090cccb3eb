// Windows only: what the user-interface tests need to act as a user on real
// windows under Wine. A modal menu or dialog blocks the thread that opened
// it, so tests open it on one thread and, on another, wait for its window,
// read it and answer it with these helpers. Also: counting the windows and
// GDI objects of the process, and capturing a window's pixels.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

// The first visible top-level window of this process with this class (and
// caption, when given) that appears within the time; null when none did.
HWND waitForWindow(const char* className, DWORD milliseconds = 5000, const char* caption = nullptr);

// Waits until the window is gone; false when it is still there.
bool waitUntilGone(HWND window, DWORD milliseconds = 5000);

// The class of a window, its text.
std::string classOf(HWND window);
std::string textOf(HWND window);

// One item of a popup menu as a user sees it, with its submenu's items.
struct MenuItemSeen {
    std::string text;
    UINT id = 0;
    ULONG_PTR data = 0;
    bool enabled = false;
    std::vector<MenuItemSeen> submenu;
};

// A popup menu window ("#32768") that is open now.
HWND waitForMenu(DWORD milliseconds = 5000);
// The items of the menu shown in that window.
std::vector<MenuItemSeen> readMenu(HWND menuWindow);
std::vector<MenuItemSeen> readMenu(HMENU menu);
// Chooses an item with the keyboard, as a user would: the path gives the
// position in the top menu and, for items in submenus, in each submenu.
void chooseMenuItem(HWND menuWindow, const std::vector<int>& path);
// Closes the menu without choosing (Escape).
void dismissMenu(HWND menuWindow);

// Sets the text of a dialog's control and clicks a button of the dialog.
void setControlText(HWND dialog, int control, const std::string& text);
std::string controlText(HWND dialog, int control);
void clickButton(HWND dialog, int button);

// Runs `user` on a thread of its own while the calling thread runs `action`
// (which opens something modal and returns once the user has answered).
void asUser(const std::function<void()>& user, const std::function<void()>& action);

// Live windows of this process (top-level windows and all their
// descendants) and live GDI objects of the process.
int countProcessWindows();
int countDescendants(HWND window);
// The timers alive on this thread, found by dispatching its messages for
// the time: each timer that fires names its window (none for a windowless
// one) and its identifier.
std::set<std::pair<HWND, UINT_PTR>> timersFiringWithin(DWORD milliseconds);
int countGdiObjects();

// The pixels of part of a window's client area, as 0x00RRGGBB, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> values;
    uint32_t at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Pixels& other) const = default;
};
// How test failures show a block of pixels: its size and a digest.
void PrintTo(const Pixels& pixels, std::ostream* out);
Pixels capture(HWND window, const RECT& area);
// The same area drawn by `draw` into a memory bitmap of that size.
Pixels render(int width, int height, const std::function<void(HDC)>& draw);
// Writes a window (its whole area, frame included) as a 24-bit BMP file:
// what it draws itself, or as it stands on the screen.
bool saveScreenshot(HWND window, const std::string& path, bool asOnScreen = false);

// Moves the cursor and sends the window the mouse message a user's move or
// click there would give (client coordinates), synchronously.
void mouseAt(HWND window, UINT message, int x, int y, WPARAM keys = 0);

}  // namespace testing_support
#endif
