// Which conversions a connection's frames take, and the channel plan's
// steps around them.
#include "filter/stream_conversion.h"

#include "filter/channel_conversion.h"
#include "filter/sample_conversion.h"

#include <cstddef>
#include <cstring>

namespace ambrelink {

void StreamConversion::configure(const StreamFormat& format, const ChannelPlan& plan, bool pluginProcessesDoubles) {
    stream = format;
    channels = plan;
    doubles = format.sample == SampleType::float64 && pluginProcessesDoubles;
    route = Route::channels;
    if (format.sample == SampleType::float32 && format.channels == 2) route = Route::floatStereo;
    if (format.sample == SampleType::float32 && format.channels == 1) route = Route::floatMono;
    if (format.sample == SampleType::pcm16 && format.channels == 2) route = Route::pcmStereo;
    if (format.plainPcmMono()) route = Route::pcmMono;
}

void StreamConversion::split(const uint8_t* frames, const WorkChannels& work, int32_t count) const {
    float* const* const buffers = work.floats;
    const size_t valueBytes = doubles ? sizeof(double) : sizeof(float);
    switch (route) {
    case Route::floatStereo: floatStereoToChannels(frames, buffers[0], buffers[1], count); break;
    case Route::floatMono: floatMonoToChannels(frames, buffers[0], buffers[1], count); break;
    case Route::pcmStereo: pcmStereoToChannels(frames, buffers[0], buffers[1], count); break;
    case Route::pcmMono: pcmMonoToChannels(frames, buffers[0], buffers[1], count); break;
    case Route::channels: {
        const ChannelConversions& forms = activeChannelConversions();
        if (doubles)
            forms.splitDoubles(frames, work.doubles, stream.channels, count);
        else
            forms.split[static_cast<int>(stream.sample)](frames, buffers, stream.channels, count);
        if (channels.duplicateMono && doubles)
            std::memcpy(work.doubles[1], work.doubles[0], sizeof(double) * static_cast<size_t>(count));
        else if (channels.duplicateMono)
            std::memcpy(buffers[1], buffers[0], sizeof(float) * static_cast<size_t>(count));
        break;
    }
    }
    for (int32_t c = channels.firstSilentBuffer; c < channels.givenChannels; ++c)
        std::memset(buffers[c], 0, valueBytes * static_cast<size_t>(count));  // the same memory in doubles
}

namespace {

// Buffer 0 becomes the mean of buffers 0 and 1, as the float mono merge
// forms it.
void meanIntoFirst(const WorkChannels& work, bool doubles, int32_t count) {
    if (!doubles) {
        channelsToFloatMono(reinterpret_cast<uint8_t*>(work.floats[0]), work.floats[0], work.floats[1], count);
        return;
    }
    double* const first = work.doubles[0];
    const double* const second = work.doubles[1];
    for (int32_t i = 0; i < count; ++i) first[i] = (first[i] + second[i]) * 0.5;
}

}  // namespace

void StreamConversion::merge(uint8_t* frames, const WorkChannels& work, int32_t count) const {
    float* const* const buffers = work.floats;
    const size_t valueBytes = doubles ? sizeof(double) : sizeof(float);
    for (int32_t c = channels.firstSilencedChannel; c < stream.channels; ++c)
        std::memset(buffers[c], 0, valueBytes * static_cast<size_t>(count));
    // A mono stream through a plug-in with one output takes that output.
    float* const monoSecond = channels.meanOfMono ? buffers[1] : buffers[0];
    switch (route) {
    case Route::floatStereo: channelsToFloatStereo(frames, buffers[0], buffers[1], count); break;
    case Route::floatMono: channelsToFloatMono(frames, buffers[0], monoSecond, count); break;
    case Route::pcmStereo: channelsToPcmStereo(frames, buffers[0], buffers[1], count); break;
    case Route::pcmMono: channelsToPcmMono(frames, buffers[0], monoSecond, count); break;
    case Route::channels: {
        if (channels.meanOfMono && channels.firstSilencedChannel > 0) meanIntoFirst(work, doubles, count);
        const ChannelConversions& forms = activeChannelConversions();
        if (doubles)
            forms.mergeDoubles(frames, work.doubles, stream.channels, count);
        else
            forms.merge[static_cast<int>(stream.sample)](frames, buffers, stream.channels, count);
        break;
    }
    }
}

}  // namespace ambrelink
