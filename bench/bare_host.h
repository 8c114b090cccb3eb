// The least a host can do with a VST 2 effect, as the reference for the
// adapter on real plug-ins: load the library, open the plug-in, switch it
// on at the buffer's length, and for each buffer run the plain
// de-interleave loop, processReplacing and the plain re-interleave loop;
// nothing else (no lock, no event list, no checks on the way). It can also
// drive a plug-in instance that someone else opened (the adapter's own), so
// that both sides of a comparison run on the same instance's memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AEffect;

namespace bench {

class BareHost {
public:
    // Loads and opens the plug-in at the path for interleaved float stereo
    // buffers of the given length; ok() says whether that worked and
    // problem() why not.
    BareHost(const std::string& path, int32_t frames);
    // Drives an instance that is open and switched on already, on channel
    // arrays of the caller's, and leaves the instance open; the caller keeps
    // instance and arrays alive for as long as this host.
    BareHost(AEffect* openInstance, int32_t frames, float* left, float* right);
    ~BareHost();
    BareHost(const BareHost&) = delete;
    BareHost& operator=(const BareHost&) = delete;

    bool ok() const { return effect != nullptr; }
    const std::string& problem() const { return why; }

    // One buffer of interleaved float stereo, processed in place.
    void process(float* interleaved);

    // What a host's own automation does at its plainest: a setParameter
    // call into the plug-in for each change (the plug-in must have the
    // entry point; the instance constructor checks).
    struct Change {
        int32_t index;
        float value;
    };
    void setParameters(const Change* changes, int32_t count);

private:
    void* library = nullptr;
    AEffect* effect = nullptr;
    bool opened = false;  // this host opened the plug-in and closes it
    int32_t frames;
    std::vector<float> left, right;
    float* channels[2] = {};
    std::string why;
};

}  // namespace bench
