// The host's own objects that the adapter calls back, built on the
// host-side declarations of host_interfaces.h: an upstream output pin that
// answers seeking requests with values of its own, a memory stream for the
// saved state, a property-page site, and a soft-synth host's clock, event
// list and short-message list. Each records what reached it, so a test sees
// that a call arrived in the slot meant, with the arguments meant. None is
// ever deleted by a Release; each counts its references, so a test can see
// that the adapter gave back every one it took.
#pragma once

#include "host_interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host_abi {

// Counts the references of one test-owned object.
struct References {
    LONG count = 0;
};

// An upstream output pin: QueryDirection says output; its IMediaSeeking
// answers with fixed values and records what it was told.
struct UpstreamPin {
    UpstreamPin();
    void* pin() { return &pinFace; }
    LONG references() const { return refs.count; }

    // What IMediaSeeking was told, in order ("SetRate 1.5", ...).
    std::vector<std::string> told;

    // Its answers.
    static constexpr LONGLONG duration = 123456789;
    static constexpr LONGLONG stopPosition = 40000000;
    static constexpr LONGLONG currentPosition = 10000000;
    static constexpr LONGLONG preroll = 5000;
    static constexpr DWORD capabilities = 0x1F;

    struct PinFace {
        const PinSlots* slots;
        UpstreamPin* owner;
    } pinFace;
    struct SeekingFace {
        const MediaSeekingSlots* slots;
        UpstreamPin* owner;
    } seekingFace;
    References refs;
};

// A stream over bytes held in memory, read and written from a position.
struct MemoryStream {
    MemoryStream();
    void* stream() { return &face; }
    LONG references() const { return refs.count; }
    void rewind() { position = 0; }

    std::vector<uint8_t> bytes;
    size_t position = 0;

    struct StreamFace {
        const StreamSlots* slots;
        MemoryStream* owner;
    } face;
    References refs;
};

// A property-page site that records the status changes it is told of.
struct PageSite {
    PageSite();
    void* site() { return &face; }
    LONG references() const { return refs.count; }
    std::vector<DWORD> statusChanges;

    struct SiteFace {
        const PropertyPageSiteSlots* slots;
        PageSite* owner;
    } face;
    References refs;
};

// A soft-synth host's clock: its time unit is a tenth of a millisecond.
struct HostClock {
    HostClock();
    void* object() { return &face; }
    LONG references() const { return refs.count; }
    // Host times the adapter asked to convert.
    std::vector<LONG> converted;

    struct ClockFace {
        const HostTimeConverterSlots* slots;
        HostClock* owner;
    } face;
    References refs;
};

// A batch of timed events: note-ons on channel 0 at the given times.
struct HostEvents {
    explicit HostEvents(std::vector<LONG> times);
    void* list() { return &face; }
    LONG references() const { return refs.count; }
    std::vector<LONG> times;
    std::vector<LONG> copied;  // indices the adapter had copied

    struct ListFace {
        const HostEventListSlots* slots;
        HostEvents* owner;
    } face;
    References refs;
};

// A batch of short messages.
struct HostShortMessages {
    explicit HostShortMessages(std::vector<ShortMessage> messages);
    void* list() { return &face; }
    LONG references() const { return refs.count; }
    std::vector<ShortMessage> messages;
    std::vector<LONG> fetched;

    struct ListFace {
        const ShortMessageListSlots* slots;
        HostShortMessages* owner;
    } face;
    References refs;
};

}  // namespace host_abi
