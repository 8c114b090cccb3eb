// The AVX form of the sample conversions: the SSE2 form's results bit for
// bit, eight frames per step. Moving samples between the host's buffer and
// the work buffers is bound by the processor's stores (one a cycle), so the
// eight frames go out in 32-byte stores: float samples through 256-bit
// shuffles (no arithmetic touches them), 16-bit samples through the SSE2
// form's own four-lane steps (sample_conversion_lanes.h), whose halves are
// joined before they are stored. The mono merges, bound by their
// arithmetic, work on eight lanes (four in double) with the SSE2 form's
// operations lane for lane.
//
// This file alone is compiled for AVX; nothing here runs unless the
// processor and the system have it (sample_conversion.cpp asks). Every
// function leaves the wide registers clean (the compiler ends each with
// vzeroupper), so the SSE code that follows pays no transition.
#include "filter/sample_conversion_forms.h"
#include "filter/sample_conversion_lanes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ambrelink::conversion_forms {
namespace {

inline __m256 loadFloats(const uint8_t* at) { return _mm256_loadu_ps(reinterpret_cast<const float*>(at)); }
inline void storeFloats(uint8_t* at, __m256 value) { _mm256_storeu_ps(reinterpret_cast<float*>(at), value); }
inline __m256 joined(__m128 low, __m128 high) { return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1); }

void avxFloatStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* const at = frames + 8 * static_cast<size_t>(i);
        // Frames 0-3 and 4-7; regrouped as 0, 1, 4, 5 and 2, 3, 6, 7, so
        // that one shuffle within each half gives eight frames of a channel.
        const __m256 a = loadFloats(at), b = loadFloats(at + 32);
        const __m256 low = _mm256_permute2f128_ps(a, b, 0x20), high = _mm256_permute2f128_ps(a, b, 0x31);
        _mm256_storeu_ps(left + i, _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(right + i, _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    floatStereoToChannelsFrom(frames, left, right, i, count);
}

void avxChannelsToFloatStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 l = _mm256_loadu_ps(left + i), r = _mm256_loadu_ps(right + i);
        // Frames 0, 1, 4, 5 and 2, 3, 6, 7, put back in order.
        const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);
        uint8_t* const at = frames + 8 * static_cast<size_t>(i);
        storeFloats(at, _mm256_permute2f128_ps(low, high, 0x20));
        storeFloats(at + 32, _mm256_permute2f128_ps(low, high, 0x31));
    }
    channelsToFloatStereoFrom(frames, left, right, i, count);
}

void avxFloatMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 eight = loadFloats(frames + 4 * static_cast<size_t>(i));
        _mm256_storeu_ps(left + i, eight);
        _mm256_storeu_ps(right + i, eight);
    }
    floatMonoToChannelsFrom(frames, left, right, i, count);
}

void avxPcmStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Each 32-bit lane is one frame: left in its low half, right in its high.
        const uint8_t* const at = frames + 4 * static_cast<size_t>(i);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        _mm256_storeu_ps(left + i, joined(pcmLanesToFloat(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16)),
                                          pcmLanesToFloat(_mm_srai_epi32(_mm_slli_epi32(high, 16), 16))));
        _mm256_storeu_ps(right + i,
                         joined(pcmLanesToFloat(_mm_srai_epi32(low, 16)), pcmLanesToFloat(_mm_srai_epi32(high, 16))));
    }
    pcmStereoToChannelsFrom(frames, left, right, i, count);
}

void avxChannelsToPcmStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    const __m128 scale = _mm_set1_ps(32768.0f);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i lefts = _mm_packs_epi32(truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(left + i), scale)),
                                              truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(left + i + 4), scale)));
        const __m128i rights = _mm_packs_epi32(truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(right + i), scale)),
                                               truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(right + i + 4), scale)));
        const __m256i both = _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi16(lefts, rights)),
                                                     _mm_unpackhi_epi16(lefts, rights), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(frames + 4 * static_cast<size_t>(i)), both);
    }
    channelsToPcmStereoFrom(frames, left, right, i, count);
}

void avxPcmMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * static_cast<size_t>(i)));
        const __m256 samples = joined(pcmLanesToFloat(_mm_srai_epi32(_mm_unpacklo_epi16(eight, eight), 16)),
                                      pcmLanesToFloat(_mm_srai_epi32(_mm_unpackhi_epi16(eight, eight), 16)));
        _mm256_storeu_ps(left + i, samples);
        _mm256_storeu_ps(right + i, samples);
    }
    pcmMonoToChannelsFrom(frames, left, right, i, count);
}

// Adds with the left operand as the first source, whose NaN the addition
// passes on when both are NaN: written out, since the compiler may put the
// operands of _mm256_add_pd either way round (as in the SSE2 form).
inline __m256d addLeftFirst(__m256d left, __m256d right) {
    __m256d sum;
    asm("vaddpd %2, %1, %0" : "=x"(sum) : "x"(left), "x"(right));
    return sum;
}

// Four frames of the float mono mean, formed in double and rounded once.
inline __m128 floatMeanFrames(__m128 left, __m128 right) {
    const __m256d sum = addLeftFirst(_mm256_cvtps_pd(left), _mm256_cvtps_pd(right));
    return _mm256_cvtpd_ps(_mm256_mul_pd(sum, _mm256_set1_pd(0.5)));
}

void avxChannelsToFloatMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128 low = floatMeanFrames(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i));
        const __m128 high = floatMeanFrames(_mm_loadu_ps(left + i + 4), _mm_loadu_ps(right + i + 4));
        storeFloats(frames + 4 * static_cast<size_t>(i), joined(low, high));
    }
    channelsToFloatMonoFrom(frames, left, right, i, count);
}

// Eight frames of the two-step mono result (the SSE2 form's pcmMonoLanes on
// eight lanes; the same operations lane for lane, so the same results):
// half the left channel as a 16-bit value, NaN as 0; plus half the right
// channel, capped at 65536, in double; a NaN on the right makes the frame 0.
inline __m128i pcmMonoFrames(__m256 left, __m256 right) {
    const __m256 scale = _mm256_set1_ps(16384.0f);
    __m256 half = _mm256_mul_ps(left, scale);
    half = _mm256_and_ps(half, _mm256_cmp_ps(half, half, _CMP_ORD_Q));
    half = _mm256_max_ps(_mm256_min_ps(half, _mm256_set1_ps(32767.0f)), _mm256_set1_ps(-32768.0f));
    const __m256i halfLanes = _mm256_cvttps_epi32(half);
    const __m256 rightHalf = _mm256_mul_ps(right, scale);
    const __m256 ordered = _mm256_cmp_ps(rightHalf, rightHalf, _CMP_ORD_Q);
    const __m256 addend = _mm256_min_ps(rightHalf, _mm256_set1_ps(65536.0f));
    const __m128i low = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(halfLanes)),
                                                          _mm256_cvtps_pd(_mm256_castps256_ps128(addend))));
    const __m128i high = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extractf128_si256(halfLanes, 1)),
                                                           _mm256_cvtps_pd(_mm256_extractf128_ps(addend, 1))));
    return _mm_packs_epi32(_mm_and_si128(low, _mm_castps_si128(_mm256_castps256_ps128(ordered))),
                           _mm_and_si128(high, _mm_castps_si128(_mm256_extractf128_ps(ordered, 1))));
}

void avxChannelsToPcmMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * static_cast<size_t>(i)),
                         pcmMonoFrames(_mm256_loadu_ps(left + i), _mm256_loadu_ps(right + i)));
    channelsToPcmMonoFrom(frames, left, right, i, count);
}

}  // namespace

const SampleConversions avx = {
    "avx",
    avxFloatStereoToChannels,
    avxChannelsToFloatStereo,
    avxFloatMonoToChannels,
    avxChannelsToFloatMono,
    avxPcmStereoToChannels,
    avxChannelsToPcmStereo,
    avxPcmMonoToChannels,
    avxChannelsToPcmMono,
};

}  // namespace ambrelink::conversion_forms
