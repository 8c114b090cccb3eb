// The four popup menus of the page panel: Tools, program list, MIDI port and
// MIDI channel. Each is built when it is opened, shown at the cursor, owned
// by the panel, and destroyed again; the chosen command acts on the page.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ambrelink {

class AdapterPropertyPage;
class VstHost;

void showToolsMenu(HWND panel, AdapterPropertyPage& page);
void showProgramMenu(HWND panel, AdapterPropertyPage& page);
void showMidiPortMenu(HWND panel, AdapterPropertyPage& page);
void showMidiChannelMenu(HWND panel, AdapterPropertyPage& page);

// The program list for the host's programs: command k chooses program k - 1.
// Flat below 100 programs, otherwise in submenus of 64. The caller destroys it.
HMENU buildProgramMenu(VstHost& host);

// What a command of the MIDI port menu asks for: -1 for "(none)", a device
// number, or nothing (dismissed, or not a command of that menu).
bool midiPortOfCommand(int command, int32_t& port);

}  // namespace ambrelink
