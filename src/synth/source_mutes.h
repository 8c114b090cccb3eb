// Per-source note muting set by the host through ISynthControl: a short
// list of (source, mute bits). The host's threads add to it; the streaming
// thread only looks sources up, so it never allocates there.
#pragma once

#include <cstdint>
#include <new>

namespace ambrelink {

struct SourceMute {
    int32_t sourceId;
    uint8_t muteBits;
};

class SourceMuteList {
public:
    SourceMuteList() = default;
    ~SourceMuteList() { delete[] entries; }
    SourceMuteList(const SourceMuteList&) = delete;
    SourceMuteList& operator=(const SourceMuteList&) = delete;

    // muteBits = (muteBits & ~clearBits) | setBits; a new source starts from 0.
    // False when a new entry could not be stored.
    bool change(int32_t sourceId, uint8_t setBits, uint8_t clearBits) {
        if (SourceMute* known = find(sourceId)) {
            known->muteBits = static_cast<uint8_t>((known->muteBits & ~clearBits) | setBits);
            return true;
        }
        if (count == capacity) {
            const int32_t grown = capacity ? capacity * 2 : 8;
            SourceMute* larger = new (std::nothrow) SourceMute[grown];
            if (!larger) return false;
            for (int32_t i = 0; i < count; ++i) larger[i] = entries[i];
            delete[] entries;
            entries = larger;
            capacity = grown;
        }
        entries[count++] = SourceMute{sourceId, setBits};
        return true;
    }

    // True when the source has mute bits set.
    bool isMuted(int32_t sourceId) const {
        const SourceMute* known = find(sourceId);
        return known && known->muteBits != 0;
    }

private:
    SourceMute* find(int32_t sourceId) const {
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].sourceId == sourceId) return &entries[i];
        return nullptr;
    }

    SourceMute* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

}  // namespace ambrelink
