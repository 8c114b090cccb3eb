// The plain form of the sample conversions: loops of one frame at a time,
// with the arithmetic written out as the rules in sample_conversion.h have it.
#include "filter/sample_conversion_forms.h"

#include <cstddef>
#include <cstring>

namespace ambrelink::conversion_forms {
namespace {

#if defined(__i386__) && !defined(__SSE2_MATH__)
// On 32-bit x86 without SSE2 arithmetic the compiler uses the x87 unit,
// which rounds to whatever precision the host process set (often 64 bits,
// not double's 53). The sums the rules form in double are rounded as double
// only with the unit's precision set to 53 bits, so it is set for the
// length of a conversion and put back afterwards: the results then match
// the SSE2 form and do not depend on the host.
class DoubleRounding {
public:
    DoubleRounding() {
        asm volatile("fnstcw %0" : "=m"(saved));
        const unsigned short doublePrecision = static_cast<unsigned short>((saved & ~0x0300) | 0x0200);
        asm volatile("fldcw %0" : : "m"(doublePrecision));
    }
    ~DoubleRounding() { asm volatile("fldcw %0" : : "m"(saved)); }
    DoubleRounding(const DoubleRounding&) = delete;
    DoubleRounding& operator=(const DoubleRounding&) = delete;

private:
    unsigned short saved;
};
#else
struct DoubleRounding {};
#endif

// Copies a 32-bit sample without going through a floating-point register,
// so that every bit pattern (a signalling NaN too) survives unchanged.
inline void copySample32(void* to, const void* from) { std::memcpy(to, from, sizeof(float)); }

inline int16_t loadPcm(const uint8_t* at) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void storePcm(uint8_t* at, int16_t value) { std::memcpy(at, &value, sizeof value); }

// A NaN as SSE arithmetic passes it on: the same payload with the quiet bit
// set. (The x87 unit picks between two NaNs by another rule, so the mean of
// the plain form takes the NaN by hand: left first, as SSE does.)
inline uint32_t quietNaNOf(float nan) {
    uint32_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    return bits | 0x00400000u;
}

// The product with 2^-15 is exact, so it equals the division by 32768
// done in double.
inline float pcmToFloat(int16_t sample) { return static_cast<float>(sample) * (1.0f / 32768.0f); }

inline int16_t truncateToPcm(float scaled) {
    float value = scaled == scaled ? scaled : 0.0f;
    value = value < 32767.0f ? value : 32767.0f;
    value = value > -32768.0f ? value : -32768.0f;
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

inline int16_t truncateToPcm(double scaled) {
    double value = scaled == scaled ? scaled : 0.0;
    value = value < 32767.0 ? value : 32767.0;
    value = value > -32768.0 ? value : -32768.0;
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

// The two-step mono result of one frame. Scaling a float by 2^14 is exact,
// so the first product equals the one formed in double.
inline int16_t pcmMonoSample(float left, float right) {
    const int16_t half = truncateToPcm(left * 16384.0f);
    return truncateToPcm(static_cast<double>(half) + static_cast<double>(right) * 16384.0);
}

void plainFloatStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    floatStereoToChannelsFrom(frames, left, right, 0, count);
}
void plainChannelsToFloatStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    channelsToFloatStereoFrom(frames, left, right, 0, count);
}
void plainFloatMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    floatMonoToChannelsFrom(frames, left, right, 0, count);
}
void plainChannelsToFloatMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    channelsToFloatMonoFrom(frames, left, right, 0, count);
}
void plainPcmStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    pcmStereoToChannelsFrom(frames, left, right, 0, count);
}
void plainChannelsToPcmStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    channelsToPcmStereoFrom(frames, left, right, 0, count);
}
void plainPcmMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    pcmMonoToChannelsFrom(frames, left, right, 0, count);
}
void plainChannelsToPcmMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    channelsToPcmMonoFrom(frames, left, right, 0, count);
}

}  // namespace

void floatStereoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        copySample32(&left[i], frames + 8 * static_cast<size_t>(i));
        copySample32(&right[i], frames + 8 * static_cast<size_t>(i) + 4);
    }
}

void channelsToFloatStereoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        copySample32(frames + 8 * static_cast<size_t>(i), &left[i]);
        copySample32(frames + 8 * static_cast<size_t>(i) + 4, &right[i]);
    }
}

void floatMonoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        copySample32(&left[i], frames + 4 * static_cast<size_t>(i));
        copySample32(&right[i], frames + 4 * static_cast<size_t>(i));
    }
}

void channelsToFloatMonoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count) {
    [[maybe_unused]] DoubleRounding rounding;
    for (int32_t i = from; i < count; ++i) {
        uint32_t mean;
        if (left[i] != left[i] || right[i] != right[i]) {
            mean = quietNaNOf(left[i] != left[i] ? left[i] : right[i]);
        } else {
            const float value = static_cast<float>((static_cast<double>(left[i]) + static_cast<double>(right[i])) * 0.5);
            std::memcpy(&mean, &value, sizeof mean);
        }
        std::memcpy(frames + 4 * static_cast<size_t>(i), &mean, sizeof mean);
    }
}

void pcmStereoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        left[i] = pcmToFloat(loadPcm(frames + 4 * static_cast<size_t>(i)));
        right[i] = pcmToFloat(loadPcm(frames + 4 * static_cast<size_t>(i) + 2));
    }
}

void channelsToPcmStereoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        storePcm(frames + 4 * static_cast<size_t>(i), truncateToPcm(left[i] * 32768.0f));
        storePcm(frames + 4 * static_cast<size_t>(i) + 2, truncateToPcm(right[i] * 32768.0f));
    }
}

void pcmMonoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) left[i] = right[i] = pcmToFloat(loadPcm(frames + 2 * static_cast<size_t>(i)));
}

void channelsToPcmMonoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count) {
    [[maybe_unused]] DoubleRounding rounding;
    for (int32_t i = from; i < count; ++i) storePcm(frames + 2 * static_cast<size_t>(i), pcmMonoSample(left[i], right[i]));
}

const SampleConversions plain = {
    "plain",
    plainFloatStereoToChannels,
    plainChannelsToFloatStereo,
    plainFloatMonoToChannels,
    plainChannelsToFloatMono,
    plainPcmStereoToChannels,
    plainChannelsToPcmStereo,
    plainPcmMonoToChannels,
    plainChannelsToPcmMono,
};

}  // namespace ambrelink::conversion_forms
