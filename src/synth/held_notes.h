// HeldNoteTable: which notes the plug-in has been sent and not yet been told
// to end, per channel and key, and which channels it has heard anything on.
// A stop, a jump, a restart and the end of streaming empty the queues that
// would have ended those notes, so the filter ends them itself: a note-off
// for every held note, then sustain off and All Notes Off on every channel
// used (instruments that ignore All Notes Off still hear the note-offs).
#pragma once

#include <cstdint>

namespace ambrelink {

class HeldNoteTable {
public:
    static constexpr int32_t channels = 16;
    static constexpr int32_t keys = 128;

    // Follows one message as it is handed to the plug-in.
    void noteSent(uint8_t status, uint8_t data1, uint8_t data2) {
        if (status < 0x80 || status >= 0xF0) return;
        const int32_t channel = status & 0x0F;
        usedChannels |= static_cast<uint16_t>(1u << channel);
        const int32_t kind = status & 0xF0;
        uint8_t& count = held[channel][data1 & 0x7F];
        if (kind == 0x90 && data2 > 0) {
            if (count < 255) {
                if (count++ == 0) ++heldOnChannel[channel];
            }
        } else if ((kind == 0x80 || kind == 0x90) && count > 0) {
            if (--count == 0) --heldOnChannel[channel];
        }
    }

    // Anything to end: a held note or a channel used since the last release.
    bool needsRelease() const { return usedChannels != 0; }

    // Writes the release through `emit(status, data1, data2)`, which answers
    // false when there is no room: what did not fit stays in the table for
    // the next call. True once the whole release has been written.
    template <typename Emit> bool release(Emit& emit) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            for (int32_t key = 0; key < keys && heldOnChannel[channel] > 0; ++key) {
                uint8_t& count = held[channel][key];
                while (count > 0) {
                    if (!emit(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), uint8_t{0})) return false;
                    if (--count == 0) --heldOnChannel[channel];
                }
            }
        }
        for (int32_t channel = 0; channel < channels; ++channel) {
            const uint16_t bit = static_cast<uint16_t>(1u << channel);
            if (!(usedChannels & bit)) continue;
            const uint8_t status = static_cast<uint8_t>(0xB0 | channel);
            // Both or neither, so that a channel is never left half released.
            if (!emit.hasRoomFor(2)) return false;
            emit(status, sustainController, uint8_t{0});
            emit(status, allNotesOffController, uint8_t{0});
            usedChannels = static_cast<uint16_t>(usedChannels & ~bit);
        }
        return true;
    }

    int32_t heldCount(int32_t channel, int32_t key) const { return held[channel & 0x0F][key & 0x7F]; }

    static constexpr uint8_t sustainController = 64;
    static constexpr uint8_t allNotesOffController = 123;

private:
    uint8_t held[channels][keys] = {};
    int32_t heldOnChannel[channels] = {};
    uint16_t usedChannels = 0;
};

}  // namespace ambrelink
