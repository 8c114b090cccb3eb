/*
 * Turns raw MIDI events into paired notes, other channel messages and a tempo map, and converts
 * ticks to seconds through that map. The builder makes one pass and relies on the events being in
 * tick order, since the lengths and the order of the tempo map both follow from it. Which reader
 * supplies the events is fixed at compile time by platform.
 */
#include "midi_song.h"

#include <algorithm>
#include <map>
#include <utility>

namespace ambrelink_host {

MidiSong MidiSong::fromEvents(int ticksPerQuarter, const std::vector<RawMidiEvent>& events) {
    MidiSong song;
    song.ticksPerQuarter = ticksPerQuarter;
    song.tempos.push_back({0, 500000});  // 120 beats per minute until the file says otherwise
    // Notes still sounding, per channel and key, oldest first.
    std::map<std::pair<int, int>, std::vector<size_t>> open;

    for (const RawMidiEvent& event : events) {
        if (event.bytes.empty()) continue;
        // Taken before any event is filtered out, so a late meta event also extends the song and
        // the notes still open at its end.
        song.lastTick = std::max(song.lastTick, event.tick);
        const uint8_t status = event.bytes[0];
        if (status == 0xFF) {
            // Meta event 0x51: three bytes of microseconds per quarter note.
            if (event.bytes.size() >= 5 && event.bytes[1] == 0x51) {
                const int64_t tempo = (event.bytes[2] << 16) | (event.bytes[3] << 8) | event.bytes[4];
                if (tempo <= 0) continue;
                // A tempo at the last entry's tick replaces it, so one at tick 0 overrides the
                // default.
                if (song.tempos.back().tick == event.tick)
                    song.tempos.back().microsecondsPerQuarter = tempo;
                else
                    song.tempos.push_back({event.tick, tempo});
            }
            continue;
        }
        if (status < 0x80 || status >= 0xF0) continue;  // system messages are not played
        const int kind = status & 0xF0;
        const uint8_t channel = status & 0x0F;
        const uint8_t data1 = event.bytes.size() > 1 ? event.bytes[1] & 0x7F : 0;
        const uint8_t data2 = event.bytes.size() > 2 ? event.bytes[2] & 0x7F : 0;
        const auto key = std::make_pair(int(channel), int(data1));
        if (kind == 0x90 && data2 > 0) {
            // An index stays valid when the notes vector grows and moves its elements.
            open[key].push_back(song.notes.size());
            song.notes.push_back({event.tick, -1, channel, data1, data2});
        } else if (kind == 0x80 || kind == 0x90) {
            auto found = open.find(key);
            if (found == open.end() || found->second.empty()) continue;
            // The oldest open note ends first: starts at 0 and 100 with ends at 200 and 300 give
            // two lengths of 200.
            SongNote& note = song.notes[found->second.front()];
            note.lengthTicks = event.tick - note.tick;
            found->second.erase(found->second.begin());
        } else {
            song.messages.push_back({event.tick, status, data1, data2});
        }
    }
    for (SongNote& note : song.notes)
        if (note.lengthTicks < 0) note.lengthTicks = song.lastTick - note.tick;
    return song;
}

// Adds up the stretches of constant tempo before the tick. At 480 ticks per quarter, with 500000
// changing to 250000 at tick 960, tick 1440 is 1.0 + 0.25 = 1.25 s.
double MidiSong::secondsAt(int64_t tick) const {
    double seconds = 0.0;
    int64_t from = 0;
    int64_t tempo = 500000;
    for (const TempoChange& change : tempos) {
        if (change.tick >= tick) break;
        seconds += static_cast<double>(change.tick - from) * tempo / (1e6 * ticksPerQuarter);
        from = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return seconds + static_cast<double>(tick - from) * tempo / (1e6 * ticksPerQuarter);
}

bool readMidiFile(const std::string& path, MidiSong& song, std::string& error) {
#ifdef _WIN32
    return readMidiFileOwn(path, song, error);
#else
    return readMidiFileSmf(path, song, error);
#endif
}

}  // namespace ambrelink_host
