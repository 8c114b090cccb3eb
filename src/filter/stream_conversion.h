// The conversions of one connection: the stream's frames into the work
// buffers the plug-in runs over and back, for its sample type and channel
// count and the channel plan. The types the filter took before the others
// (16-bit PCM and 32-bit float, mono or stereo) keep their own two-channel
// conversions (sample_conversion.h), bit for bit; the rest go through the
// channel conversions (channel_conversion.h). Chosen when a type is set,
// never while a buffer is converted; nothing here allocates.
#pragma once

#include "filter/channel_mapping.h"
#include "filter/stream_format.h"

#include <cstdint>

namespace ambrelink {

// The work buffers, as single- and as double-precision samples (the same
// memory): the plug-in's channels 0, 1, and so on.
struct WorkChannels {
    float* const* floats;
    double* const* doubles;
};

class StreamConversion {
public:
    // pluginProcessesDoubles: a 64-bit float stream then goes through the
    // plug-in in doubles.
    void configure(const StreamFormat& format, const ChannelPlan& plan, bool pluginProcessesDoubles);

    const StreamFormat& format() const { return stream; }
    const ChannelPlan& plan() const { return channels; }
    // The work buffers hold doubles (a 64-bit float stream through a plug-in
    // that processes them).
    bool inDoubles() const { return doubles; }
    int32_t frameBytes() const { return stream.frameBytes(); }

    // Frames into the work buffers (plan().givenChannels of them), with
    // the plan's silent buffers cleared; and back, which may change the
    // buffers (the mono mean, silenced channels) on the way.
    void split(const uint8_t* frames, const WorkChannels& work, int32_t count) const;
    void merge(uint8_t* frames, const WorkChannels& work, int32_t count) const;

private:
    enum class Route : uint8_t { channels, floatStereo, floatMono, pcmStereo, pcmMono };

    StreamFormat stream;
    ChannelPlan channels;
    Route route = Route::pcmStereo;
    bool doubles = false;
};

}  // namespace ambrelink
