// User-interface resources the whole library shares, made when the library
// is loaded and released when it is unloaded: the names of the MIDI input
// devices and, on Windows, the page panel's bitmaps, font and window class
// (made by the library-load step in src/server).
#pragma once

#include <windows.h>

#include <cstddef>

namespace ambrelink {

inline constexpr std::size_t midiInputNameBytes = 128;

// The MIDI input devices present when the library was loaded, by device
// number; not refreshed while the library stays loaded. A device whose
// capabilities could not be read has an empty name.
struct MidiInputNames {
    UINT count = 0;
    char (*names)[midiInputNameBytes] = nullptr;  // `count` buffers
};
extern constinit MidiInputNames midiInputNames;

// Asks Windows for the MIDI input devices and fills midiInputNames.
void readMidiInputNames();
void releaseMidiInputNames();

#ifdef _WIN32
// The page panel's bitmaps, in the order they are loaded: resources 165
// (28 x 28), 167 (200 x 14), 166 (80 x 14) and 164 (30 x 14).
inline constexpr int panelBitmapCount = 4;
inline constexpr int panelBitmapIds[panelBitmapCount] = {165, 167, 166, 164};
extern HBITMAP panelBitmaps[panelBitmapCount];

// The small face the page panel and the generic editor write with.
extern HFONT panelFont;

inline constexpr char panelClassName[] = "PanelClass";
#endif

}  // namespace ambrelink
