#include "ui/panel_window.h"

#include <cstdio>
#include <cstring>

#include "catalog/library_resources.h"
#include "filter/adapter_filter.h"
#include "ui/page_dialogs.h"
#include "ui/panel_menus.h"
#include "ui/panel_resources.h"
#include "ui/property_page.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

// panelBitmaps, in the order they are loaded.
enum PanelBitmap { emblemBitmap, programFieldBitmap, buttonFaceBitmap, smallFieldBitmap };

// The MIDI port box shows this many characters of a device name.
constexpr size_t portNameShown = 15;
// Cached program names are 64 bytes; read with room to spare.
constexpr size_t programNameBytes = 80;

void copyBitmap(HDC target, HDC memory, PanelBitmap which, int x, int y, int width, int height) {
    HGDIOBJ previous = SelectObject(memory, panelResources().bitmaps[which]);
    BitBlt(target, x, y, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
}

void drawText(HDC dc, int x, int y, const char* text) { TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text))); }

// The port box: "(none)" without a port; a device name, cut short; or, for a
// device number the list no longer has, a placeholder.
void portText(int32_t port, char* text, size_t capacity) {
    const MidiInputNames& devices = midiInputNames();
    if (port < 0)
        std::snprintf(text, capacity, "(none)");
    else if (static_cast<UINT>(port) >= devices.count)
        std::snprintf(text, capacity, "(unavailable)");
    else
        std::snprintf(text, capacity, "%.*s", static_cast<int>(portNameShown), devices.names[port]);
}

void paint(HWND window, AdapterPropertyPage& page) {
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);

    RECT all = {};
    GetClientRect(window, &all);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    copyBitmap(dc, memory, emblemBitmap, 1, 1, 28, 28);
    copyBitmap(dc, memory, programFieldBitmap, 40, 0, 200, 15);
    copyBitmap(dc, memory, buttonFaceBitmap, 40, 15, 80, 14);
    copyBitmap(dc, memory, buttonFaceBitmap, 125, 15, 80, 14);
    copyBitmap(dc, memory, smallFieldBitmap, 210, 15, 30, 14);

    HGDIOBJ previousFont = SelectObject(dc, panelResources().font);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    AdapterFilter* filter = page.filter;
    if (filter) {
        char name[programNameBytes] = {};
        if (VstHost* host = filter->host) host->getProgramName(host->getProgram(), name);
        name[programNameBytes - 1] = '\0';
        drawText(dc, 44, 2, name);
        drawText(dc, 44, 17, "Tools...");
        char port[32];
        portText(filter->midiInput.port(), port, sizeof port);
        drawText(dc, 129, 17, port);
        char channel[16];
        if (filter->midiInput.port() < 0)
            std::snprintf(channel, sizeof channel, "--");
        else
            std::snprintf(channel, sizeof channel, "%d", static_cast<int>(filter->midiInput.channel()) + 1);
        drawText(dc, 214, 17, channel);
    }
    SelectObject(dc, previousFont);

    DeleteDC(memory);
    ReleaseDC(window, dc);
    ValidateRect(window, nullptr);
}

// Left-button release: the first rule that matches applies.
void onLeftButtonUp(HWND window, unsigned x, unsigned y) {
    AdapterPropertyPage* page = pageOfPanel(window);
    if (x < 28)
        showAboutDialog(window);
    else if (y <= 15 || !page)
        ;  // the upper row opens nothing on release
    else if (x >= 41 && x <= 119)
        showToolsMenu(window, *page);
    else if (x >= 126 && x <= 204)
        showMidiPortMenu(window, *page);
    else if (x >= 211 && x <= 239)
        showMidiChannelMenu(window, *page);
}

bool inProgramName(unsigned x, unsigned y) { return x >= 41 && x <= 239 && y <= 14; }

}  // namespace

AdapterPropertyPage* pageOfPanel(HWND panel) {
    return reinterpret_cast<AdapterPropertyPage*>(GetWindowLongPtrA(panel, GWLP_USERDATA));
}

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const unsigned x = LOWORD(lParam);
    const unsigned y = HIWORD(lParam);
    switch (message) {
    case WM_SETFOCUS:
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_PAINT:
        if (AdapterPropertyPage* page = pageOfPanel(window))
            paint(window, *page);
        else
            ValidateRect(window, nullptr);
        break;
    case WM_LBUTTONUP:
        onLeftButtonUp(window, x, y);
        // A changed port or channel shows at once.
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_LBUTTONDBLCLK:
        if (AdapterPropertyPage* page = pageOfPanel(window))
            if (page->isBound() && inProgramName(x, y)) editProgramName(window, *page);
        break;
    case WM_RBUTTONDOWN:
        if (AdapterPropertyPage* page = pageOfPanel(window))
            if (page->isBound() && inProgramName(x, y)) showProgramMenu(window, *page);
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace ambrelink
