// The catalogue's one write-back: when the user picks a MIDI port or channel
// on a property page, the entry in memory and its registry sub-key take the
// new value, so filters made later (in this process or after a restart)
// start with it.
#pragma once

#include <cstdint>

#include "catalog/plugin_entry.h"

namespace ambrelink {

// Stores "defMidiPort" (-1 for none) for the catalogued entry.
void storeDefaultMidiPort(const PluginEntry& entry, int32_t port);
// Stores "defMidiChan" (0 to 15) for the catalogued entry.
void storeDefaultMidiChannel(const PluginEntry& entry, int32_t channel);

}  // namespace ambrelink
