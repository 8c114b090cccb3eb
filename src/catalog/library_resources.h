// The names of the MIDI input devices, which the whole library shares. Like
// the page panel's bitmaps, font and window class (ui/panel_resources.h)
// they are made at first use, not while the library is being loaded: the
// load step runs under the system's loader lock, where asking winmm (which
// loads MIDI drivers), GDI or the window manager can deadlock with another
// thread of the host that is making its first window or MIDI calls. They
// are released when the library is unloaded.
#pragma once

#include <windows.h>

#include <cstddef>

namespace ambrelink {

inline constexpr std::size_t midiInputNameBytes = 128;

// The MIDI input devices present when the names were first asked for, by
// device number. A device whose capabilities could not be read has an
// empty name.
struct MidiInputNames {
    UINT count = 0;
    char (*names)[midiInputNameBytes] = nullptr;  // `count` buffers
};

// Asks Windows for the devices at the first call (once, whichever thread
// asks first; the others wait for it) and answers from that list afterwards:
// it is not refreshed while the library stays loaded.
const MidiInputNames& midiInputNames();
// Frees the list; the next call reads the devices again.
void releaseMidiInputNames();

}  // namespace ambrelink
