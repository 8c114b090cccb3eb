// The catalogue's one write-back: when the user picks a MIDI port or channel
// on a property page, the entry in memory and its registry sub-key take the
// new value, so filters made later (in this process or after a restart)
// start with it.
#pragma once

#include <cstdint>

#include "catalog/plugin_entry.h"

namespace ambrelink {

// Stores "defMidiPort" (-1 for none) for the catalogued entry, and the
// device's name as "defMidiPortName" (empty for none).
void storeDefaultMidiPort(const PluginEntry& entry, int32_t port);
// The device a filter made from the entry listens to: the one of the stored
// name when such a device is present, else the stored number.
int32_t chosenMidiPort(const PluginEntry& entry);
// Stores "defMidiChan" (0 to 15) for the catalogued entry.
void storeDefaultMidiChannel(const PluginEntry& entry, int32_t channel);

}  // namespace ambrelink
