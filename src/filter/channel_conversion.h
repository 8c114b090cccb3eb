// Conversions between a host's interleaved frames of 1 to 8 channels, in any
// sample type the filter accepts, and the plug-in's channels, one work
// buffer each: single precision for every type, and double precision for
// 64-bit float streams through plug-ins that process doubles. One pass over
// the host's bytes each way. The host buffer is taken as bytes: a sample's
// buffer need not be aligned for its sample type.
// (No platform header here: the vector forms are compiled with other
// processor options, and must share no inline code with the rest of the
// library.)
//
// Into the plug-in, channel c of frame i goes to planes[c][i]:
// - 16-bit PCM: the sample divided by 2^15; 24-bit PCM (three bytes): by
//   2^23; 24 bits in 32 (the low byte is padding and not read): the 32-bit
//   container divided by 2^31. All exact.
// - 32-bit PCM: the sample rounded to single precision (to nearest), divided
//   by 2^31.
// - 32-bit float: copied bit for bit. 64-bit float: rounded to single
//   precision (to nearest); into double planes, copied bit for bit.
// Back to the host:
// - PCM: the value times 2^15, 2^23 or 2^31 (24 in 32: 2^23, then shifted
//   into the container's top three bytes), truncated toward zero, and
//   saturated at the type's limits instead of wrapping; a NaN becomes 0.
// - 32-bit PCM, 24 in 32 and 64-bit float keep the host's own sample
//   wherever the plug-in handed back exactly the single-precision value the
//   sample went in as (bit for bit): a plug-in that leaves a channel alone
//   gives back the same integer (the padding byte included) or the same
//   double, which these types could not otherwise survive the trip through
//   single precision. Elsewhere a 64-bit float is the value widened.
// - 32-bit float: copied bit for bit; from double planes, copied.
// Every value the plug-in can leave is handled: beyond full scale,
// infinite or NaN.
//
// Three forms give bit-identical results: plain loops; SSE2 vectors; and the
// same vector steps compiled for AVX (three-operand instructions, and byte
// shuffles for the 24-bit packing). The functions below use the widest form
// the processor has, as the two-channel conversions of sample_conversion.h
// do.
#pragma once

#include <cstdint>

namespace ambrelink {

enum class SampleType : uint8_t { pcm16, pcm24, pcm24in32, pcm32, float32, float64 };
inline constexpr int sampleTypeCount = 6;
// The largest channel count the conversions take.
inline constexpr int32_t maxStreamChannels = 8;

// Bytes of one sample of the type in the host's buffer.
constexpr int32_t sampleBytes(SampleType type) {
    switch (type) {
    case SampleType::pcm16: return 2;
    case SampleType::pcm24: return 3;
    case SampleType::float64: return 8;
    default: return 4;
    }
}

struct ChannelConversions {
    using Split = void (*)(const uint8_t* frames, float* const* planes, int32_t channels, int32_t count);
    using Merge = void (*)(uint8_t* frames, const float* const* planes, int32_t channels, int32_t count);
    using SplitDoubles = void (*)(const uint8_t* frames, double* const* planes, int32_t channels, int32_t count);
    using MergeDoubles = void (*)(uint8_t* frames, const double* const* planes, int32_t channels, int32_t count);
    const char* name;
    Split split[sampleTypeCount];  // indexed by SampleType
    Merge merge[sampleTypeCount];
    SplitDoubles splitDoubles;  // 64-bit float frames and double planes
    MergeDoubles mergeDoubles;
};

const ChannelConversions& plainChannelConversions();
// Null when the processor lacks SSE2.
const ChannelConversions* sse2ChannelConversions();
// Null when the processor, or the system, lacks AVX.
const ChannelConversions* avxChannelConversions();
// The set the filter uses: the widest the processor has.
const ChannelConversions& activeChannelConversions();

}  // namespace ambrelink
