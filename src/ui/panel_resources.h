// The page panel's bitmaps, font and window class "PanelClass", which the
// whole library shares (the generic editor writes with the font too). Made
// at first use, once for all threads, not while the library is being loaded
// (see catalog/library_resources.h for why); released when the library is
// unloaded.
#pragma once

#include <windows.h>

namespace ambrelink {

// The bitmaps, in the order they are loaded: resources 165 (28 x 28),
// 167 (200 x 14), 166 (80 x 14) and 164 (30 x 14).
inline constexpr int panelBitmapCount = 4;
inline constexpr int panelBitmapIds[panelBitmapCount] = {165, 167, 166, 164};

inline constexpr char panelClassName[] = "PanelClass";

struct PanelResources {
    HBITMAP bitmaps[panelBitmapCount] = {};
    HFONT font = nullptr;  // the small face the panel and the generic editor write with
};

// At the first call (whichever thread makes it; the others wait for it):
// registers "PanelClass", loads the bitmaps from the library's resources
// and makes the font. Call it before making a panel window.
const PanelResources& panelResources();
// Deletes the bitmaps and the font and unregisters "PanelClass", so a later
// load of the library registers the class with its own window procedure.
void releasePanelResources();

}  // namespace ambrelink
