// Standard MIDI files made byte by byte for the tests, independently of the
// program's own readers.
#pragma once

#include <cstdint>
#include <vector>

namespace tools_test {

struct MidiFileEvent {
    uint32_t tick;
    std::vector<uint8_t> bytes;  // a channel message, or 0xFF type length data...
};

// A format 0 file (one track) or, with several tracks, format 1. Events of
// each track are written in the order given, with delta times, and every
// track is closed with an end-of-track event (at its last event's tick,
// unless the track ends with one of its own: endOfTrack below).
std::vector<uint8_t> makeMidiFile(uint16_t ticksPerQuarter, const std::vector<std::vector<MidiFileEvent>>& tracks);

// A tempo meta event: microseconds per quarter note.
MidiFileEvent tempoEvent(uint32_t tick, uint32_t microsecondsPerQuarter);
// The end of a track, at a tick of its own.
inline MidiFileEvent endOfTrack(uint32_t tick) { return {tick, {0xFF, 0x2F, 0x00}}; }

}  // namespace tools_test
