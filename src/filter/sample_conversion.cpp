#include "filter/sample_conversion.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ambrelink {

namespace {

// Copies a 32-bit sample without going through a floating-point register,
// so that every bit pattern (a signalling NaN too) survives unchanged.
inline void copySample32(void* to, const void* from) { std::memcpy(to, from, sizeof(float)); }

inline int16_t loadPcm(const BYTE* at) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void storePcm(BYTE* at, int16_t value) { std::memcpy(at, &value, sizeof value); }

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

// The scalar forms, also used for the frames after the last whole vector.
void pcmStereoToChannelsScalar(const BYTE* frames, float* left, float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        left[i] = pcmToFloat(loadPcm(frames + 4 * static_cast<size_t>(i)));
        right[i] = pcmToFloat(loadPcm(frames + 4 * static_cast<size_t>(i) + 2));
    }
}

void channelsToPcmStereoScalar(BYTE* frames, const float* left, const float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) {
        storePcm(frames + 4 * static_cast<size_t>(i), truncateToPcm(left[i] * 32768.0f));
        storePcm(frames + 4 * static_cast<size_t>(i) + 2, truncateToPcm(right[i] * 32768.0f));
    }
}

void pcmMonoToChannelsScalar(const BYTE* frames, float* left, float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) left[i] = right[i] = pcmToFloat(loadPcm(frames + 2 * static_cast<size_t>(i)));
}

void channelsToPcmMonoScalar(BYTE* frames, const float* left, const float* right, int32_t from, int32_t count) {
    for (int32_t i = from; i < count; ++i) storePcm(frames + 2 * static_cast<size_t>(i), pcmMonoSample(left[i], right[i]));
}

#if defined(__SSE2__)

// Eight frames per step. The results are those of the scalar forms: the
// float clamp before the conversion keeps every value in range, and the
// saturating pack then narrows without wrapping.

// NaN lanes become 0, then everything is clamped to [low, high].
inline __m128 clampOrdered(__m128 value, __m128 low, __m128 high) {
    value = _mm_and_ps(value, _mm_cmpord_ps(value, value));
    return _mm_max_ps(_mm_min_ps(value, high), low);
}

inline __m128i truncatedPcmLanes(__m128 scaled) {
    return _mm_cvttps_epi32(clampOrdered(scaled, _mm_set1_ps(-32768.0f), _mm_set1_ps(32767.0f)));
}

inline __m128 pcmLanesToFloat(__m128i lanes) { return _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(1.0f / 32768.0f)); }

void pcmStereoToChannelsVector(const BYTE* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // Each 32-bit lane is one frame: left in its low half, right in its high.
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 4 * static_cast<size_t>(i)));
        _mm_storeu_ps(left + i, pcmLanesToFloat(_mm_srai_epi32(_mm_slli_epi32(four, 16), 16)));
        _mm_storeu_ps(right + i, pcmLanesToFloat(_mm_srai_epi32(four, 16)));
    }
    pcmStereoToChannelsScalar(frames, left, right, i, count);
}

void channelsToPcmStereoVector(BYTE* frames, const float* left, const float* right, int32_t count) {
    const __m128 scale = _mm_set1_ps(32768.0f);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i lefts = _mm_packs_epi32(truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(left + i), scale)),
                                              truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(left + i + 4), scale)));
        const __m128i rights = _mm_packs_epi32(truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(right + i), scale)),
                                               truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(right + i + 4), scale)));
        BYTE* const at = frames + 4 * static_cast<size_t>(i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi16(lefts, rights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi16(lefts, rights));
    }
    channelsToPcmStereoScalar(frames, left, right, i, count);
}

void pcmMonoToChannelsVector(const BYTE* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * static_cast<size_t>(i)));
        const __m128 low = pcmLanesToFloat(_mm_srai_epi32(_mm_unpacklo_epi16(eight, eight), 16));
        const __m128 high = pcmLanesToFloat(_mm_srai_epi32(_mm_unpackhi_epi16(eight, eight), 16));
        _mm_storeu_ps(left + i, low);
        _mm_storeu_ps(left + i + 4, high);
        _mm_storeu_ps(right + i, low);
        _mm_storeu_ps(right + i + 4, high);
    }
    pcmMonoToChannelsScalar(frames, left, right, i, count);
}

// Four frames of the two-step mono result, as 32-bit lanes.
inline __m128i pcmMonoLanes(__m128 left, __m128 right) {
    const __m128 scale = _mm_set1_ps(16384.0f);
    // Step one: half the left channel as a 16-bit value.
    const __m128i half = truncatedPcmLanes(_mm_mul_ps(left, scale));
    // Step two, in double: that value plus half the right channel. Clamping
    // the right half to +-65536 first changes no saturated result and keeps
    // the sum within 32-bit range; a NaN there makes the frame 0.
    const __m128 rightHalf = _mm_mul_ps(right, scale);
    const __m128i ordered = _mm_castps_si128(_mm_cmpord_ps(rightHalf, rightHalf));
    const __m128 addend = clampOrdered(rightHalf, _mm_set1_ps(-65536.0f), _mm_set1_ps(65536.0f));
    const __m128d sumLow = _mm_add_pd(_mm_cvtepi32_pd(half), _mm_cvtps_pd(addend));
    const __m128d sumHigh =
        _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2))), _mm_cvtps_pd(_mm_movehl_ps(addend, addend)));
    const __m128i sums = _mm_unpacklo_epi64(_mm_cvttpd_epi32(sumLow), _mm_cvttpd_epi32(sumHigh));
    return _mm_and_si128(sums, ordered);
}

void channelsToPcmMonoVector(BYTE* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = pcmMonoLanes(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i));
        const __m128i high = pcmMonoLanes(_mm_loadu_ps(left + i + 4), _mm_loadu_ps(right + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * static_cast<size_t>(i)), _mm_packs_epi32(low, high));
    }
    channelsToPcmMonoScalar(frames, left, right, i, count);
}

#endif

}  // namespace

void floatStereoToChannels(const BYTE* frames, float* left, float* right, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        copySample32(&left[i], frames + 8 * static_cast<size_t>(i));
        copySample32(&right[i], frames + 8 * static_cast<size_t>(i) + 4);
    }
}

void channelsToFloatStereo(BYTE* frames, const float* left, const float* right, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        copySample32(frames + 8 * static_cast<size_t>(i), &left[i]);
        copySample32(frames + 8 * static_cast<size_t>(i) + 4, &right[i]);
    }
}

void floatMonoToChannels(const BYTE* frames, float* left, float* right, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        copySample32(&left[i], frames + 4 * static_cast<size_t>(i));
        copySample32(&right[i], frames + 4 * static_cast<size_t>(i));
    }
}

void channelsToFloatMono(BYTE* frames, const float* left, const float* right, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const float mean = static_cast<float>((static_cast<double>(left[i]) + static_cast<double>(right[i])) * 0.5);
        std::memcpy(frames + 4 * static_cast<size_t>(i), &mean, sizeof mean);
    }
}

#if defined(__SSE2__)

void pcmStereoToChannels(const BYTE* frames, float* left, float* right, int32_t count) {
    pcmStereoToChannelsVector(frames, left, right, count);
}
void channelsToPcmStereo(BYTE* frames, const float* left, const float* right, int32_t count) {
    channelsToPcmStereoVector(frames, left, right, count);
}
void pcmMonoToChannels(const BYTE* frames, float* left, float* right, int32_t count) {
    pcmMonoToChannelsVector(frames, left, right, count);
}
void channelsToPcmMono(BYTE* frames, const float* left, const float* right, int32_t count) {
    channelsToPcmMonoVector(frames, left, right, count);
}

#else

void pcmStereoToChannels(const BYTE* frames, float* left, float* right, int32_t count) {
    pcmStereoToChannelsScalar(frames, left, right, 0, count);
}
void channelsToPcmStereo(BYTE* frames, const float* left, const float* right, int32_t count) {
    channelsToPcmStereoScalar(frames, left, right, 0, count);
}
void pcmMonoToChannels(const BYTE* frames, float* left, float* right, int32_t count) {
    pcmMonoToChannelsScalar(frames, left, right, 0, count);
}
void channelsToPcmMono(BYTE* frames, const float* left, const float* right, int32_t count) {
    channelsToPcmMonoScalar(frames, left, right, 0, count);
}

#endif

}  // namespace ambrelink
