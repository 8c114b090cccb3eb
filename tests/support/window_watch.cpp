#ifdef _WIN32
#include "window_watch.h"

#include <cstdio>

namespace testing_support {
namespace {

constexpr DWORD pollMilliseconds = 10;
// Popup menus show their items a moment after the window appears.
constexpr DWORD menuSettleMilliseconds = 50;
// Between keys, so the menu's own loop has taken the one before.
constexpr DWORD keyGapMilliseconds = 20;

struct Search {
    const char* className;
    const char* caption;
    HWND found = nullptr;
};

BOOL CALLBACK findWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (classOf(window) != search->className) return TRUE;
    if (search->caption && textOf(window) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

void postKey(HWND window, WPARAM key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
    Sleep(keyGapMilliseconds);
}

BOOL CALLBACK countDescendant(HWND, LPARAM param) {
    ++*reinterpret_cast<int*>(param);
    return TRUE;
}

// A top-level window of this process and every window inside it.
BOOL CALLBACK countTopLevel(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<int*>(param);
    EnumChildWindows(window, countDescendant, param);
    return TRUE;
}

}  // namespace

std::string classOf(HWND window) {
    char name[128] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string textOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

HWND waitForWindow(const char* className, DWORD milliseconds, const char* caption) {
    for (DWORD waited = 0; waited <= milliseconds; waited += pollMilliseconds) {
        Search search{className, caption};
        EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(pollMilliseconds);
    }
    return nullptr;
}

bool waitUntilGone(HWND window, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += pollMilliseconds) {
        if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        Sleep(pollMilliseconds);
    }
    return false;
}

HWND waitForMenu(DWORD milliseconds) {
    HWND menu = waitForWindow("#32768", milliseconds);
    if (menu) Sleep(menuSettleMilliseconds);
    return menu;
}

std::vector<MenuItemSeen> readMenu(HMENU menu) {
    std::vector<MenuItemSeen> items;
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        char text[256] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_DATA | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info);
        MenuItemSeen item;
        item.text = text;
        item.id = info.wID;
        item.data = info.dwItemData;
        item.enabled = (info.fState & (MFS_DISABLED | MFS_GRAYED)) == 0;
        if (info.hSubMenu) item.submenu = readMenu(info.hSubMenu);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<MenuItemSeen> readMenu(HWND menuWindow) {
    auto menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    return menu ? readMenu(menu) : std::vector<MenuItemSeen>{};
}

void chooseMenuItem(HWND menuWindow, const std::vector<int>& path) {
    HWND target = menuWindow;
    for (size_t level = 0; level < path.size(); ++level) {
        // A new popup starts with nothing highlighted on the top level, and
        // with its first item highlighted when a submenu opens.
        const int steps = level == 0 ? path[level] + 1 : path[level];
        for (int i = 0; i < steps; ++i) postKey(target, VK_DOWN);
        if (level + 1 < path.size()) {
            postKey(target, VK_RIGHT);
            Sleep(menuSettleMilliseconds);
        }
    }
    postKey(target, VK_RETURN);
}

void dismissMenu(HWND menuWindow) { postKey(menuWindow, VK_ESCAPE); }

void setControlText(HWND dialog, int control, const std::string& text) {
    SendDlgItemMessageA(dialog, control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string controlText(HWND dialog, int control) {
    char text[1024] = {};
    SendDlgItemMessageA(dialog, control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void clickButton(HWND dialog, int button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

void asUser(const std::function<void()>& user, const std::function<void()>& action) {
    std::thread userThread(user);
    action();
    userThread.join();
}

int countProcessWindows() {
    int count = 0;
    EnumWindows(countTopLevel, reinterpret_cast<LPARAM>(&count));
    return count;
}

int countDescendants(HWND window) {
    int count = 0;
    EnumChildWindows(window, countDescendant, reinterpret_cast<LPARAM>(&count));
    return count;
}

std::set<std::pair<HWND, UINT_PTR>> timersFiringWithin(DWORD milliseconds) {
    std::set<std::pair<HWND, UINT_PTR>> seen;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER) seen.insert({message.hwnd, message.wParam});
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
    return seen;
}

int countGdiObjects() {
    const DWORD reported = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (reported > 0) return static_cast<int>(reported);
    // Wine does not count them: look at every slot of the process's handle
    // table instead (a handle given by its slot number alone is accepted).
    int count = 0;
    for (ULONG_PTR slot = 1; slot <= 0xFFFF; ++slot)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++count;
    return count;
}

void PrintTo(const Pixels& pixels, std::ostream* out) {
    uint32_t digest = 2166136261u;
    size_t dark = 0;
    for (uint32_t value : pixels.values) {
        digest = (digest ^ value) * 16777619u;
        if ((value & 0xFF) + ((value >> 8) & 0xFF) + ((value >> 16) & 0xFF) < 192) ++dark;
    }
    *out << pixels.width << "x" << pixels.height << " pixels, " << dark << " dark, digest " << std::hex << digest
         << std::dec;
}

Pixels render(int width, int height, const std::function<void(HDC)>& draw) {
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.values.assign(static_cast<size_t>(width) * height, 0);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        DeleteDC(memory);
        return pixels;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    draw(memory);
    GdiFlush();
    const auto* source = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < pixels.values.size(); ++i) pixels.values[i] = source[i] & 0x00FFFFFF;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
}

Pixels capture(HWND window, const RECT& area) {
    HDC dc = GetDC(window);
    Pixels pixels = render(area.right - area.left, area.bottom - area.top, [&](HDC target) {
        BitBlt(target, 0, 0, area.right - area.left, area.bottom - area.top, dc, area.left, area.top, SRCCOPY);
    });
    ReleaseDC(window, dc);
    return pixels;
}

bool saveScreenshot(HWND window, const std::string& path, bool asOnScreen) {
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    // The window's own drawing, or the screen where it stands (which also
    // shows windows of other processes inside it).
    HDC dc = asOnScreen ? GetDC(nullptr) : GetWindowDC(window);
    const int x = asOnScreen ? bounds.left : 0;
    const int y = asOnScreen ? bounds.top : 0;
    Pixels pixels = render(width, height, [&](HDC target) { BitBlt(target, 0, 0, width, height, dc, x, y, SRCCOPY); });
    ReleaseDC(asOnScreen ? nullptr : window, dc);
    if (pixels.values.empty()) return false;

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const int rowBytes = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER header = {};
    BITMAPINFOHEADER info = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(rowBytes) * height;
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::fwrite(&header, sizeof header, 1, file);
    std::fwrite(&info, sizeof info, 1, file);
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes), 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t value = pixels.at(x, y);
            row[x * 3] = static_cast<unsigned char>(value);
            row[x * 3 + 1] = static_cast<unsigned char>(value >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(value >> 16);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    return std::fclose(file) == 0;
}

void mouseAt(HWND window, UINT message, int x, int y, WPARAM keys) {
    POINT screen = {x, y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageA(window, message, keys, MAKELPARAM(x, y));
}

}  // namespace testing_support
#endif
