// The AVX form of the sample conversions: the SSE2 form's results bit for
// bit, with its stores twice as wide. Moving samples between the host's
// buffer and the work buffers is bound by the processor's stores (one a
// cycle), so eight frames per step go out in 32-byte stores: float samples
// through 256-bit shuffles (no arithmetic touches them), 16-bit samples
// through the SSE2 form's own four-lane steps (sample_conversion_lanes.h),
// whose halves are joined before they are stored. The mono merges are the
// SSE2 form's: they are bound by their arithmetic, not by their stores.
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

}  // namespace

const SampleConversions avx = {
    "avx",
    avxFloatStereoToChannels,
    avxChannelsToFloatStereo,
    avxFloatMonoToChannels,
    sse2ChannelsToFloatMono,
    avxPcmStereoToChannels,
    avxChannelsToPcmStereo,
    avxPcmMonoToChannels,
    sse2ChannelsToPcmMono,
};

}  // namespace ambrelink::conversion_forms
