// A standard MIDI file as the render command plays it: the notes with their
// lengths, the other channel messages, and the tempo map, all on the file's
// tick scale. Two readers fill it: libsmf natively, and a small reader of
// our own on Windows (libsmf is not built for it); both hand their events
// to the same song builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambrelink_host {

// One event as a reader found it, tracks merged in time order.
struct RawMidiEvent {
    int64_t tick = 0;
    std::vector<uint8_t> bytes;  // a channel message (status first) or a meta event (0xFF, type, data...)
};

struct SongNote {
    int64_t tick = 0;
    int64_t lengthTicks = 0;
    uint8_t channel = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;
};

// A channel message other than a note: controllers, program changes,
// pressure and the wheel.
struct SongMessage {
    int64_t tick = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct TempoChange {
    int64_t tick = 0;
    int64_t microsecondsPerQuarter = 500000;
};

class MidiSong {
public:
    // Pairs note-ons with their note-offs (a note left open ends with the
    // song) and collects the tempo changes.
    static MidiSong fromEvents(int ticksPerQuarter, const std::vector<RawMidiEvent>& events);

    int ticksPerQuarter = 480;
    std::vector<SongNote> notes;        // by start tick
    std::vector<SongMessage> messages;  // by tick
    std::vector<TempoChange> tempos;    // by tick; the first at tick 0
    int64_t lastTick = 0;

    // Seconds from the start of the song to a tick, through the tempo map.
    double secondsAt(int64_t tick) const;
    double lengthSeconds() const { return secondsAt(lastTick); }
};

// Reads a standard MIDI file (format 0 or 1, ticks per quarter note). On
// failure returns false with `error` naming the file and what is wrong.
bool readMidiFile(const std::string& path, MidiSong& song, std::string& error);

// The two readers, for the tests (readMidiFile uses one of them).
bool readMidiFileOwn(const std::string& path, MidiSong& song, std::string& error);
#ifndef _WIN32
bool readMidiFileSmf(const std::string& path, MidiSong& song, std::string& error);
#endif

}  // namespace ambrelink_host
