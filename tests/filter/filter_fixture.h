// What the filter tests share: catalogue entries for our test plug-ins, a
// filter made the way its class factory makes it, audio media types, a
// media sample over a test's own bytes, and the spy plug-in's log.
#pragma once

#include "dshow/streams.h"

#include "catalog/plugin_entry.h"
#include "filter/adapter_filter.h"

#include "buffer_sample.h"
#include "plugin_placement.h"
#include "spy_log.h"
#include "test_graph.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace filter_testing {

inline constexpr GUID testFilterClass = {0xA1B2C3D4, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
inline constexpr GUID testPageClass = {0xA1B2C3D4, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};

// A catalogue entry for the library at path, with no MIDI port.
ambrelink::PluginEntry entryFor(const std::string& path, bool instrument = false);
// The same for one of our own test plug-ins, by its target name.
ambrelink::PluginEntry entryForPlugin(const std::string& name, bool instrument = false);
// The same, run where `placement` says (in a bridge: the entry asks for one,
// or it is the other width's build of the plug-in).
using testing_support::Placement;
ambrelink::PluginEntry placedEntry(const std::string& name, Placement placement, bool instrument = false);

// A filter made through createAdapterFilter, held by one reference to its
// IBaseFilter face for as long as this object lives.
class MadeFilter {
public:
    explicit MadeFilter(const ambrelink::PluginEntry& entry);
    ~MadeFilter();
    MadeFilter(const MadeFilter&) = delete;
    MadeFilter& operator=(const MadeFilter&) = delete;

    bool made() const { return base != nullptr; }
    ambrelink::AdapterFilter& operator*() const { return *filter; }
    ambrelink::AdapterFilter* operator->() const { return filter; }

    IBaseFilter* base = nullptr;
    ambrelink::AdapterFilter* filter = nullptr;
};

// An audio type with a complete wave format in its format block (the
// DirectShow helpers' one, with the bit depth before the rate).
inline CMediaType audioType(WORD formatTag, WORD channels, WORD bitsPerSample, DWORD sampleRate = 44100) {
    return test_graph::audioType(formatTag, channels, sampleRate, bitsPerSample);
}

// Sets the type on the filter's input as a pin connection would, so that
// Transform works in that format.
void useFormat(ambrelink::AdapterFilter& filter, WORD formatTag, WORD channels, DWORD sampleRate = 44100);

// A media sample over bytes the test owns; only the data calls matter.
using test_graph::BufferSample;

// Runs one buffer through the filter's Transform in place.
HRESULT transformBytes(ambrelink::AdapterFilter& filter, std::vector<uint8_t>& bytes);

// Samples packed into bytes, and back.
template <typename Sample> std::vector<uint8_t> bytesOf(const std::vector<Sample>& samples) {
    std::vector<uint8_t> bytes(samples.size() * sizeof(Sample));
    if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}
template <typename Sample> std::vector<Sample> samplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<Sample> samples(bytes.size() / sizeof(Sample));
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
    return samples;
}

// The spy plug-in's log.
using testing_support::SpyLog;

}  // namespace filter_testing
