// Our own reader of standard MIDI files, for the Windows build: the header,
// every track chunk with delta times, running status, meta and system
// exclusive events, each length checked against what the file holds.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "midi_song.h"

namespace ambrelink_host {
namespace {

constexpr size_t largestFile = 256u << 20;
// Host times are 32-bit: the song's ticks must fit them.
constexpr int64_t lastPlayableTick = 0x7FFFFFFF;

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : at(data), end(data + size) {}
    bool has(size_t count) const { return static_cast<size_t>(end - at) >= count; }
    size_t left() const { return static_cast<size_t>(end - at); }
    bool byte(uint8_t& value) {
        if (!has(1)) return false;
        value = *at++;
        return true;
    }
    bool bigEndian(size_t bytes, uint32_t& value) {
        if (!has(bytes)) return false;
        value = 0;
        for (size_t i = 0; i < bytes; ++i) value = (value << 8) | *at++;
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool variable(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t piece;
            if (!byte(piece)) return false;
            value = (value << 7) | (piece & 0x7F);
            if (!(piece & 0x80)) return true;
        }
        return false;
    }
    const uint8_t* position() const { return at; }
    void skip(size_t count) { at += count; }

private:
    const uint8_t* at;
    const uint8_t* end;
};

int dataBytesOf(uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

struct TrackEvent {
    RawMidiEvent event;
    size_t track;
    size_t order;
};

bool readTrack(ByteReader track, size_t trackIndex, std::vector<TrackEvent>& events, std::string& problem) {
    int64_t tick = 0;
    uint8_t runningStatus = 0;
    while (track.left() > 0) {
        uint32_t delta;
        if (!track.variable(delta)) return problem = "a delta time runs past the end of its track", false;
        tick += delta;
        if (tick > lastPlayableTick) return problem = "the song is longer than 2^31 - 1 ticks", false;
        uint8_t first;
        if (!track.byte(first)) return problem = "a track ends inside an event", false;
        RawMidiEvent event;
        event.tick = tick;
        if (first == 0xFF) {
            uint8_t type;
            uint32_t length;
            if (!track.byte(type) || !track.variable(length) || !track.has(length))
                return problem = "a meta event runs past the end of its track", false;
            event.bytes = {0xFF, type};
            if (type == 0x2F) {
                // The end of the track, whose delta time counts in the song's length.
                events.push_back({std::move(event), trackIndex, events.size()});
                return true;
            }
            event.bytes.insert(event.bytes.end(), track.position(), track.position() + length);
            track.skip(length);
            runningStatus = 0;
        } else if (first == 0xF0 || first == 0xF7) {
            uint32_t length;
            if (!track.variable(length) || !track.has(length))
                return problem = "a system exclusive event runs past the end of its track", false;
            track.skip(length);  // not played
            runningStatus = 0;
            continue;
        } else {
            uint8_t status = first;
            int dataRead = 0;
            uint8_t data[2] = {0, 0};
            if (first < 0x80) {
                if (!runningStatus) return problem = "a data byte without a status byte", false;
                status = runningStatus;
                data[0] = first;
                dataRead = 1;
            }
            if (status >= 0xF0) return problem = "a system message inside a track", false;
            runningStatus = status;
            for (int i = dataRead; i < dataBytesOf(status); ++i)
                if (!track.byte(data[i]) || data[i] >= 0x80) return problem = "a channel message is cut short", false;
            event.bytes = {status, data[0]};
            if (dataBytesOf(status) == 2) event.bytes.push_back(data[1]);
        }
        events.push_back({std::move(event), trackIndex, events.size()});
    }
    return problem = "a track has no end-of-track event", false;
}

}  // namespace

bool readMidiFileOwn(const std::string& path, MidiSong& song, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes;
    char chunk[65536];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > largestFile) {
            error = path + ": not a standard MIDI file (larger than 256 MiB)";
            return false;
        }
    }
    const auto refuse = [&](const std::string& why) {
        error = path + ": not a standard MIDI file (" + why + ")";
        return false;
    };

    ByteReader reader(bytes.data(), bytes.size());
    uint32_t magic, headerLength, format, trackCount, division;
    if (!reader.bigEndian(4, magic) || magic != 0x4D546864 /* MThd */ || !reader.bigEndian(4, headerLength) ||
        headerLength < 6 || !reader.has(headerLength))
        return refuse("no MThd header");
    if (!reader.bigEndian(2, format) || !reader.bigEndian(2, trackCount) || !reader.bigEndian(2, division))
        return refuse("a short header");
    reader.skip(headerLength - 6);
    if (format > 1) return refuse("format " + std::to_string(format) + " is not played; formats 0 and 1 are");
    if (division & 0x8000) return refuse("SMPTE time division is not supported");
    if (division == 0) return refuse("zero ticks per quarter note");

    std::vector<TrackEvent> events;
    uint32_t tracksRead = 0;
    while (tracksRead < trackCount && reader.left() > 0) {
        uint32_t type, length;
        if (!reader.bigEndian(4, type) || !reader.bigEndian(4, length) || !reader.has(length))
            return refuse("a chunk runs past the end of the file");
        if (type == 0x4D54726B /* MTrk */) {
            std::string problem;
            if (!readTrack(ByteReader(reader.position(), length), tracksRead, events, problem)) return refuse(problem);
            ++tracksRead;
        }
        reader.skip(length);  // chunks of other types are skipped
    }
    if (tracksRead < trackCount) return refuse("the header names more tracks than the file holds");

    // Tracks merged by time; at one time, the earlier track first.
    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.event.tick != b.event.tick ? a.event.tick < b.event.tick : a.track < b.track;
    });
    std::vector<RawMidiEvent> merged;
    merged.reserve(events.size());
    for (TrackEvent& event : events) merged.push_back(std::move(event.event));
    song = MidiSong::fromEvents(static_cast<int>(division), merged);
    return true;
}

}  // namespace ambrelink_host
