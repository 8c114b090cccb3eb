// The page panel's bitmaps, font and window class (Windows only: the native
// build has no windows).
#ifdef _WIN32
#include "catalog/library_resources.h"
#include "catalog/library_state.h"
#include "server/panel_resources.h"
#include "ui/panel_window.h"

namespace ambrelink {

HBITMAP panelBitmaps[panelBitmapCount] = {};
HFONT panelFont = nullptr;

namespace {

void registerPanelClass() {
    WNDCLASSA panelClass = {};
    panelClass.style = CS_DBLCLKS;
    panelClass.lpfnWndProc = panelWindowProc;
    panelClass.hInstance = moduleInstance;
    panelClass.lpszClassName = panelClassName;
    RegisterClassA(&panelClass);
}

}  // namespace

void makePanelResources() {
    registerPanelClass();
    for (int i = 0; i < panelBitmapCount; ++i)
        panelBitmaps[i] = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(panelBitmapIds[i]));
    panelFont = CreateFontA(12, 5, 0, 0, 1, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

void releasePanelResources() {
    for (HBITMAP& bitmap : panelBitmaps) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (panelFont) DeleteObject(panelFont);
    panelFont = nullptr;
    UnregisterClassA(panelClassName, moduleInstance);
}

}  // namespace ambrelink
#endif
