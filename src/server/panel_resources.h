// Making and releasing the page panel's bitmaps, font and window class
// (Windows only), declared in catalog/library_resources.h. They are made
// here, above the user interface, because the window class needs the
// panel's window procedure.
#pragma once

#ifdef _WIN32
namespace ambrelink {

// Registers "PanelClass", loads the bitmaps from the library's resources and
// makes the font.
void makePanelResources();
// Deletes the bitmaps and the font and unregisters "PanelClass", so a later
// load of the library registers the class with its own window procedure.
void releasePanelResources();

}  // namespace ambrelink
#endif
