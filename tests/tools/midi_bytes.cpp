#include "midi_bytes.h"

namespace tools_test {
namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putVariable(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t pieces[5];
    int count = 0;
    do {
        pieces[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (count > 1) out.push_back(static_cast<uint8_t>(pieces[--count] | 0x80));
    out.push_back(pieces[0]);
}

}  // namespace

std::vector<uint8_t> makeMidiFile(uint16_t ticksPerQuarter, const std::vector<std::vector<MidiFileEvent>>& tracks) {
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, tracks.size() > 1 ? 1 : 0, 2);
    putBigEndian(file, static_cast<uint32_t>(tracks.size()), 2);
    putBigEndian(file, ticksPerQuarter, 2);
    for (const auto& track : tracks) {
        std::vector<uint8_t> data;
        uint32_t last = 0;
        for (const MidiFileEvent& event : track) {
            putVariable(data, event.tick - last);
            last = event.tick;
            data.insert(data.end(), event.bytes.begin(), event.bytes.end());
        }
        const bool closed = !track.empty() && track.back().bytes.size() >= 2 && track.back().bytes[0] == 0xFF &&
                            track.back().bytes[1] == 0x2F;
        if (!closed) {
            putVariable(data, 0);
            data.insert(data.end(), {0xFF, 0x2F, 0x00});
        }
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBigEndian(file, static_cast<uint32_t>(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

MidiFileEvent tempoEvent(uint32_t tick, uint32_t microsecondsPerQuarter) {
    return {tick,
            {0xFF, 0x51, 0x03, static_cast<uint8_t>(microsecondsPerQuarter >> 16),
             static_cast<uint8_t>(microsecondsPerQuarter >> 8), static_cast<uint8_t>(microsecondsPerQuarter)}};
}

}  // namespace tools_test
