// The MIDI block of the processing call: once per float buffer, before the
// plug-in runs, every translator record that falls inside the buffer is
// acted on: MIDI messages fill the filter's event list at their sample
// offsets, and timeline jumps, stops and program changes take effect.
#pragma once

#include <cstdint>

namespace ambrelink {

class AdapterFilter;

// Runs under the filter's filterLock for a buffer of `frames` frames, and
// advances its sampleClock to the buffer's end.
void runMidiBlock(AdapterFilter& filter, int32_t frames);

}  // namespace ambrelink
