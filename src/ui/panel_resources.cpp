#include "ui/panel_resources.h"

#include "catalog/library_state.h"
#include "ui/panel_window.h"

#include <atomic>
#include <mutex>

namespace ambrelink {
namespace {

PanelResources resources;
std::atomic<bool> resourcesMade{false};
std::mutex resourcesLock;

void registerPanelClass() {
    WNDCLASSA panelClass = {};
    panelClass.style = CS_DBLCLKS;
    panelClass.lpfnWndProc = panelWindowProc;
    panelClass.hInstance = moduleInstance;
    panelClass.lpszClassName = panelClassName;
    RegisterClassA(&panelClass);
}

void makeResources() {
    registerPanelClass();
    for (int i = 0; i < panelBitmapCount; ++i)
        resources.bitmaps[i] = LoadBitmapA(moduleInstance, MAKEINTRESOURCEA(panelBitmapIds[i]));
    resources.font = CreateFontA(12, 5, 0, 0, 1, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

}  // namespace

const PanelResources& panelResources() {
    if (!resourcesMade.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(resourcesLock);
        if (!resourcesMade.load(std::memory_order_relaxed)) {
            makeResources();
            resourcesMade.store(true, std::memory_order_release);
        }
    }
    return resources;
}

void releasePanelResources() {
    std::lock_guard<std::mutex> guard(resourcesLock);
    if (!resourcesMade.load(std::memory_order_relaxed)) return;
    for (HBITMAP& bitmap : resources.bitmaps) {
        if (bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (resources.font) DeleteObject(resources.font);
    resources.font = nullptr;
    UnregisterClassA(panelClassName, moduleInstance);
    resourcesMade.store(false, std::memory_order_release);
}

}  // namespace ambrelink
