// The plain form of the channel conversions: one frame at a time, with the
// rules of channel_conversion.h written out. Every rounding to single
// precision goes through a float in memory, so that the x87 unit of a
// 32-bit build without SSE2 rounds exactly where the vector forms do.
#include "filter/channel_conversion_forms.h"

#include <cstddef>
#include <cstring>

namespace ambrelink::channel_forms {
namespace {

constexpr float pcm16Scale = 1.0f / 32768.0f;
constexpr float pcm24Scale = 1.0f / 8388608.0f;
constexpr float pcm32Scale = 1.0f / 2147483648.0f;
constexpr uint32_t paddingOf24In32 = 0xFFu;

template <typename Value> Value load(const uint8_t* at) {
    Value value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
template <typename Value> void store(uint8_t* at, Value value) { std::memcpy(at, &value, sizeof value); }

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline int32_t loadPcm24(const uint8_t* at) {
    // The three bytes into the top of 32 bits, then back down with the sign.
    const uint32_t raised = (uint32_t(at[0]) << 8) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 24);
    return static_cast<int32_t>(raised) >> 8;
}

inline void storePcm24(uint8_t* at, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(bits);
    at[1] = static_cast<uint8_t>(bits >> 8);
    at[2] = static_cast<uint8_t>(bits >> 16);
}

// The value scaled by `scale` (a power of two, so exact in double), NaN as 0,
// truncated toward zero and held within [low, high].
inline int32_t truncated(float value, double scale, double low, double high) {
    if (!(value == value)) return 0;
    const double scaled = static_cast<double>(value) * scale;
    if (scaled >= high) return static_cast<int32_t>(high);
    if (scaled <= low) return static_cast<int32_t>(low);
    return static_cast<int32_t>(scaled);
}

// The single-precision value each type's sample goes into the plug-in as.
template <SampleType type> float toFloat(const uint8_t* at) {
    if constexpr (type == SampleType::pcm16) {
        return static_cast<float>(load<int16_t>(at)) * pcm16Scale;
    } else if constexpr (type == SampleType::pcm24) {
        return static_cast<float>(loadPcm24(at)) * pcm24Scale;
    } else if constexpr (type == SampleType::pcm24in32) {
        return static_cast<float>(static_cast<int32_t>(load<uint32_t>(at) & ~paddingOf24In32)) * pcm32Scale;
    } else if constexpr (type == SampleType::pcm32) {
        // Rounded once, to single precision; the scaling is exact.
        const float rounded = static_cast<float>(load<int32_t>(at));
        return rounded * pcm32Scale;
    } else if constexpr (type == SampleType::float32) {
        return load<float>(at);
    } else {
        return static_cast<float>(load<double>(at));
    }
}

// Whether the plug-in's value is, bit for bit, the one the host's sample
// went in as: then the sample itself is kept.
template <SampleType type> bool unchanged(const uint8_t* at, float value) {
    const float original = toFloat<type>(at);
    return bitsOf(original) == bitsOf(value);
}

template <SampleType type> void fromFloat(uint8_t* at, float value) {
    if constexpr (type == SampleType::pcm16) {
        store(at, static_cast<int16_t>(truncated(value, 32768.0, -32768.0, 32767.0)));
    } else if constexpr (type == SampleType::pcm24) {
        storePcm24(at, truncated(value, 8388608.0, -8388608.0, 8388607.0));
    } else if constexpr (type == SampleType::pcm24in32) {
        if (unchanged<type>(at, value)) return;
        const int32_t sample = truncated(value, 8388608.0, -8388608.0, 8388607.0);
        store(at, static_cast<uint32_t>(sample) << 8);
    } else if constexpr (type == SampleType::pcm32) {
        if (unchanged<type>(at, value)) return;
        store(at, truncated(value, 2147483648.0, -2147483648.0, 2147483647.0));
    } else if constexpr (type == SampleType::float32) {
        // Copied without a floating-point register, so that every bit
        // pattern (a signalling NaN too) survives unchanged.
        store(at, bitsOf(value));
    } else {
        if (unchanged<type>(at, value)) return;
        store(at, static_cast<double>(value));
    }
}

template <SampleType type>
void splitRange(const uint8_t* frames, float* const* planes, int32_t channels, int32_t from, int32_t count) {
    constexpr size_t bytes = static_cast<size_t>(sampleBytes(type));
    const size_t frameBytes = bytes * static_cast<size_t>(channels);
    for (int32_t i = from; i < count; ++i) {
        const uint8_t* const frame = frames + frameBytes * static_cast<size_t>(i);
        for (int32_t c = 0; c < channels; ++c) {
            if constexpr (type == SampleType::float32)
                std::memcpy(&planes[c][i], frame + bytes * static_cast<size_t>(c), sizeof(float));
            else
                planes[c][i] = toFloat<type>(frame + bytes * static_cast<size_t>(c));
        }
    }
}

template <SampleType type>
void mergeRange(uint8_t* frames, const float* const* planes, int32_t channels, int32_t from, int32_t count) {
    constexpr size_t bytes = static_cast<size_t>(sampleBytes(type));
    const size_t frameBytes = bytes * static_cast<size_t>(channels);
    for (int32_t i = from; i < count; ++i) {
        uint8_t* const frame = frames + frameBytes * static_cast<size_t>(i);
        for (int32_t c = 0; c < channels; ++c) {
            if constexpr (type == SampleType::float32) {
                std::memcpy(frame + bytes * static_cast<size_t>(c), &planes[c][i], sizeof(float));
            } else {
                fromFloat<type>(frame + bytes * static_cast<size_t>(c), planes[c][i]);
            }
        }
    }
}

template <SampleType type> void plainSplit(const uint8_t* frames, float* const* planes, int32_t channels, int32_t count) {
    splitRange<type>(frames, planes, channels, 0, count);
}
template <SampleType type> void plainMerge(uint8_t* frames, const float* const* planes, int32_t channels, int32_t count) {
    mergeRange<type>(frames, planes, channels, 0, count);
}

}  // namespace

void splitFrom(SampleType type, const uint8_t* frames, float* const* planes, int32_t channels, int32_t from,
               int32_t count) {
    switch (type) {
    case SampleType::pcm16: splitRange<SampleType::pcm16>(frames, planes, channels, from, count); break;
    case SampleType::pcm24: splitRange<SampleType::pcm24>(frames, planes, channels, from, count); break;
    case SampleType::pcm24in32: splitRange<SampleType::pcm24in32>(frames, planes, channels, from, count); break;
    case SampleType::pcm32: splitRange<SampleType::pcm32>(frames, planes, channels, from, count); break;
    case SampleType::float32: splitRange<SampleType::float32>(frames, planes, channels, from, count); break;
    case SampleType::float64: splitRange<SampleType::float64>(frames, planes, channels, from, count); break;
    }
}

void mergeFrom(SampleType type, uint8_t* frames, const float* const* planes, int32_t channels, int32_t from,
               int32_t count) {
    switch (type) {
    case SampleType::pcm16: mergeRange<SampleType::pcm16>(frames, planes, channels, from, count); break;
    case SampleType::pcm24: mergeRange<SampleType::pcm24>(frames, planes, channels, from, count); break;
    case SampleType::pcm24in32: mergeRange<SampleType::pcm24in32>(frames, planes, channels, from, count); break;
    case SampleType::pcm32: mergeRange<SampleType::pcm32>(frames, planes, channels, from, count); break;
    case SampleType::float32: mergeRange<SampleType::float32>(frames, planes, channels, from, count); break;
    case SampleType::float64: mergeRange<SampleType::float64>(frames, planes, channels, from, count); break;
    }
}

void splitDoublesPlain(const uint8_t* frames, double* const* planes, int32_t channels, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(&planes[c][i], frames + 8 * (static_cast<size_t>(i) * channels + c), sizeof(double));
}

void mergeDoublesPlain(uint8_t* frames, const double* const* planes, int32_t channels, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(frames + 8 * (static_cast<size_t>(i) * channels + c), &planes[c][i], sizeof(double));
}

const ChannelConversions plain = {
    "plain",
    {plainSplit<SampleType::pcm16>, plainSplit<SampleType::pcm24>, plainSplit<SampleType::pcm24in32>,
     plainSplit<SampleType::pcm32>, plainSplit<SampleType::float32>, plainSplit<SampleType::float64>},
    {plainMerge<SampleType::pcm16>, plainMerge<SampleType::pcm24>, plainMerge<SampleType::pcm24in32>,
     plainMerge<SampleType::pcm32>, plainMerge<SampleType::float32>, plainMerge<SampleType::float64>},
    splitDoublesPlain,
    mergeDoublesPlain,
};

}  // namespace ambrelink::channel_forms
