// What the fuzz targets share: our own plug-ins loaded into a VST host or
// an adapter filter the way the product loads them, streams and file
// streams over memory, and the steps run after a load that succeeded
// (process a block, change program, save again, and read the saved bytes
// back, which must always succeed).
#pragma once

#include "dshow/streams.h"

#include "catalog/plugin_entry.h"
#include "filter/adapter_filter.h"
#include "vsthost/host_owner.h"
#include "vsthost/vst_host.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace fuzz_support {

using Bytes = std::vector<uint8_t>;

// Where the built plug-ins are.
const char* gainPluginPath();
const char* chunkyPluginPath();

// A catalogue entry for an effect at this path.
ambrelink::PluginEntry entryFor(const char* path);

// The owner a bare VST host needs.
class Owner : public ambrelink::VstHostOwner {
public:
    explicit Owner(const char* path) : entry(entryFor(path)) {}
    const ambrelink::PluginEntry& catalogEntry() const override { return entry; }
    void markStateChanged() override {}
    void repaintPagePanel() override {}

private:
    ambrelink::PluginEntry entry;
};

// A read-only file stream over the bytes (which must outlive it).
std::FILE* openBytes(const uint8_t* data, size_t size);
// What `write` puts into a file stream, read back.
Bytes writtenBy(void (*write)(ambrelink::VstHost&, std::FILE*), ambrelink::VstHost& host);

// A stream holding the bytes, at its start.
IStream* streamWith(const uint8_t* data, size_t size);
Bytes bytesOf(IStream* stream);

// Whether the adapter showed a message box since the last call (natively
// the stand-in records them); forgets them.
bool messageShown();

// Runs one float stereo block of 256 frames through the host.
void processBlock(ambrelink::VstHost& host);

// Stops the run with a report when an invariant does not hold.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz_support

namespace fuzz_support {

// A filter made the way its class factory makes it, with its IBaseFilter
// and IPersistStream faces; released when this goes. It keeps its own copy
// of the catalogue entry, which the filter borrows.
struct Filter {
    explicit Filter(const ambrelink::PluginEntry& entry);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    HRESULT load(const uint8_t* data, size_t size);
    Bytes save();
    // Float stereo at 44100 Hz, one run of one block through Transform.
    void processBlock();

    ambrelink::PluginEntry entry;
    IBaseFilter* base = nullptr;
    IPersistStream* persist = nullptr;
    ambrelink::AdapterFilter* filter = nullptr;
};

}  // namespace fuzz_support

namespace fuzz_support {

// A VST host with one of our plug-ins, made once per run; reset() puts the
// plug-in back to the bank saved when it was made.
struct HostSession {
    explicit HostSession(const char* path);
    void reset();

    Owner owner;
    ambrelink::VstHost host;
    Bytes baseline;
};
// Makes the gain and chunky sessions (once).
void openHosts();
const std::array<HostSession*, 2>& hostSessions();

// A filter with one of our plug-ins and another of the same, made once per
// run; reset() loads the state saved when the first was made.
struct FilterSession {
    explicit FilterSession(const char* path);
    void reset();

    Filter filter;
    Filter other;
    Bytes baseline;
};
void openFilters();
const std::array<FilterSession*, 2>& filterSessions();

}  // namespace fuzz_support
