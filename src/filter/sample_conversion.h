// Conversions between the host's interleaved samples and the plug-in's two
// single-precision channels, one pass each way. The host buffer is taken as
// bytes: a sample's buffer need not be aligned for its sample type.
// (No platform header here: the vector forms are compiled with other
// processor options, and must share no inline code with the rest of the
// library.)
//
// Into the plug-in: 32-bit floats are copied bit for bit; a 16-bit sample
// becomes the sample divided by 32768. A mono sample goes to both channels.
// Back to the host: float stereo is copied bit for bit; float mono is the
// mean of the two channels, formed in double and rounded once; 16-bit
// stereo is each channel times 32768, truncated toward zero; 16-bit mono is
// formed in two truncating steps, half the left channel, then that 16-bit
// value plus half the right channel (in double). Every 16-bit result
// saturates at -32768 and 32767 instead of wrapping, and a NaN from the
// plug-in becomes 0.
//
// Three forms give bit-identical results: plain loops; SSE2 vectors for
// processors that have them (a NaN from the plug-in comes out of the float
// mono mean as SSE arithmetic passes it on, in every form); and AVX, the
// SSE2 form's operations with stores twice as wide and the mono rules on
// eight lanes at once. The functions below use the widest
// form the processor has (asked once; SSE2 always on x86_64) and the plain
// form where it has neither.
#pragma once

#include <cstdint>

namespace ambrelink {

void floatStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count);
void channelsToFloatStereo(uint8_t* frames, const float* left, const float* right, int32_t count);
void floatMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count);
void channelsToFloatMono(uint8_t* frames, const float* left, const float* right, int32_t count);

void pcmStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count);
void channelsToPcmStereo(uint8_t* frames, const float* left, const float* right, int32_t count);
void pcmMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count);
void channelsToPcmMono(uint8_t* frames, const float* left, const float* right, int32_t count);

// One complete set of the conversions above.
struct SampleConversions {
    using Split = void (*)(const uint8_t* frames, float* left, float* right, int32_t count);
    using Merge = void (*)(uint8_t* frames, const float* left, const float* right, int32_t count);
    const char* name;
    Split floatStereoToChannels;
    Merge channelsToFloatStereo;
    Split floatMonoToChannels;
    Merge channelsToFloatMono;
    Split pcmStereoToChannels;
    Merge channelsToPcmStereo;
    Split pcmMonoToChannels;
    Merge channelsToPcmMono;
};

const SampleConversions& plainConversions();
// Null when the processor lacks SSE2.
const SampleConversions* sse2Conversions();
// Null when the processor, or the system, lacks AVX.
const SampleConversions* avxConversions();
// The set the functions above use.
const SampleConversions& activeConversions();

}  // namespace ambrelink
