// The least a host can do with a VST 2 effect, as the reference for the
// adapter on real plug-ins: load the library, open the plug-in, switch it
// on at the buffer's length, and for each buffer run the plain
// de-interleave loop, processReplacing and the plain re-interleave loop;
// nothing else (no lock, no event list, no checks on the way).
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
    ~BareHost();
    BareHost(const BareHost&) = delete;
    BareHost& operator=(const BareHost&) = delete;

    bool ok() const { return effect != nullptr; }
    const std::string& problem() const { return why; }

    // One buffer of interleaved float stereo, processed in place.
    void process(float* interleaved);

private:
    void* library = nullptr;
    AEffect* effect = nullptr;
    int32_t frames;
    std::vector<float> left, right;
    float* channels[2] = {};
    std::string why;
};

}  // namespace bench
