// The SSE2 form of the sample conversions, eight frames per step; the frames
// after the last whole step take the plain loops. The results are those of
// the plain form bit for bit: float samples only move between registers
// (no arithmetic touches them), the 16-bit products by powers of two are
// exact, the sum of the mono rule is formed in double as there, and the
// float clamp before each conversion to integer keeps every value in range.
//
// On 32-bit x86 this file alone is compiled for SSE2; nothing here runs
// unless the processor has it (sample_conversion.cpp asks).
#include "filter/sample_conversion_forms.h"
#include "filter/sample_conversion_lanes.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace ambrelink::conversion_forms {
namespace {

inline __m128 loadFloats(const uint8_t* at) { return _mm_loadu_ps(reinterpret_cast<const float*>(at)); }
inline void storeFloats(uint8_t* at, __m128 value) { _mm_storeu_ps(reinterpret_cast<float*>(at), value); }

void sse2FloatStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* const at = frames + 8 * static_cast<size_t>(i);
        const __m128 a = loadFloats(at), b = loadFloats(at + 16), c = loadFloats(at + 32), d = loadFloats(at + 48);
        _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm_storeu_ps(left + i + 4, _mm_shuffle_ps(c, d, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(right + i + 4, _mm_shuffle_ps(c, d, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    floatStereoToChannelsFrom(frames, left, right, i, count);
}

void sse2ChannelsToFloatStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint8_t* const at = frames + 8 * static_cast<size_t>(i);
        const __m128 l0 = _mm_loadu_ps(left + i), r0 = _mm_loadu_ps(right + i);
        const __m128 l1 = _mm_loadu_ps(left + i + 4), r1 = _mm_loadu_ps(right + i + 4);
        storeFloats(at, _mm_unpacklo_ps(l0, r0));
        storeFloats(at + 16, _mm_unpackhi_ps(l0, r0));
        storeFloats(at + 32, _mm_unpacklo_ps(l1, r1));
        storeFloats(at + 48, _mm_unpackhi_ps(l1, r1));
    }
    channelsToFloatStereoFrom(frames, left, right, i, count);
}

void sse2FloatMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* const at = frames + 4 * static_cast<size_t>(i);
        const __m128 low = loadFloats(at), high = loadFloats(at + 16);
        _mm_storeu_ps(left + i, low);
        _mm_storeu_ps(left + i + 4, high);
        _mm_storeu_ps(right + i, low);
        _mm_storeu_ps(right + i + 4, high);
    }
    floatMonoToChannelsFrom(frames, left, right, i, count);
}

// Adds with the left operand first. Of two NaNs the addition passes on its
// first operand's, and the compiler may put the operands of _mm_add_pd
// either way round; written out, the left channel's NaN wins, as in the
// plain form.
inline __m128d addLeftFirst(__m128d left, __m128d right) {
    asm("addpd %1, %0" : "+x"(left) : "x"(right));
    return left;
}

// Four frames of the mean, formed in double and rounded once.
inline __m128 floatMeanLanes(__m128 left, __m128 right) {
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d low = _mm_mul_pd(addLeftFirst(_mm_cvtps_pd(left), _mm_cvtps_pd(right)), half);
    const __m128d high =
        _mm_mul_pd(addLeftFirst(_mm_cvtps_pd(_mm_movehl_ps(left, left)), _mm_cvtps_pd(_mm_movehl_ps(right, right))), half);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

void sse2ChannelsToFloatMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint8_t* const at = frames + 4 * static_cast<size_t>(i);
        storeFloats(at, floatMeanLanes(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)));
        storeFloats(at + 16, floatMeanLanes(_mm_loadu_ps(left + i + 4), _mm_loadu_ps(right + i + 4)));
    }
    channelsToFloatMonoFrom(frames, left, right, i, count);
}

// NaN lanes become 0, then everything is clamped to [low, high].
inline __m128 clampOrdered(__m128 value, __m128 low, __m128 high) {
    value = _mm_and_ps(value, _mm_cmpord_ps(value, value));
    return _mm_max_ps(_mm_min_ps(value, high), low);
}

void sse2PcmStereoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Each 32-bit lane is one frame: left in its low half, right in its high.
        const uint8_t* const at = frames + 4 * static_cast<size_t>(i);
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        _mm_storeu_ps(left + i, pcmLanesToFloat(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16)));
        _mm_storeu_ps(right + i, pcmLanesToFloat(_mm_srai_epi32(low, 16)));
        _mm_storeu_ps(left + i + 4, pcmLanesToFloat(_mm_srai_epi32(_mm_slli_epi32(high, 16), 16)));
        _mm_storeu_ps(right + i + 4, pcmLanesToFloat(_mm_srai_epi32(high, 16)));
    }
    pcmStereoToChannelsFrom(frames, left, right, i, count);
}

void sse2ChannelsToPcmStereo(uint8_t* frames, const float* left, const float* right, int32_t count) {
    const __m128 scale = _mm_set1_ps(32768.0f);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i lefts = _mm_packs_epi32(truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(left + i), scale)),
                                              truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(left + i + 4), scale)));
        const __m128i rights = _mm_packs_epi32(truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(right + i), scale)),
                                               truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(right + i + 4), scale)));
        uint8_t* const at = frames + 4 * static_cast<size_t>(i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi16(lefts, rights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi16(lefts, rights));
    }
    channelsToPcmStereoFrom(frames, left, right, i, count);
}

void sse2PcmMonoToChannels(const uint8_t* frames, float* left, float* right, int32_t count) {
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
    pcmMonoToChannelsFrom(frames, left, right, i, count);
}

// Four frames of the two-step mono result, as 32-bit lanes.
inline __m128i pcmMonoLanes(__m128 left, __m128 right) {
    const __m128 scale = _mm_set1_ps(16384.0f);
    // Step one: half the left channel as a 16-bit value.
    const __m128i halfLanes =
        _mm_cvttps_epi32(clampOrdered(_mm_mul_ps(left, scale), _mm_set1_ps(-32768.0f), _mm_set1_ps(32767.0f)));
    // Step two, in double: that value plus half the right channel. Capping
    // the right half at 65536 first changes no saturated result and keeps
    // positive sums within 32-bit range (a negative one beyond it converts
    // to the integer indefinite, which the pack saturates to -32768 as it
    // should); a NaN there makes the frame 0 through the mask.
    const __m128 rightHalf = _mm_mul_ps(right, scale);
    const __m128i ordered = _mm_castps_si128(_mm_cmpord_ps(rightHalf, rightHalf));
    const __m128 addend = _mm_min_ps(rightHalf, _mm_set1_ps(65536.0f));
    const __m128d sumLow = _mm_add_pd(_mm_cvtepi32_pd(halfLanes), _mm_cvtps_pd(addend));
    const __m128d sumHigh = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(halfLanes, _MM_SHUFFLE(1, 0, 3, 2))),
                                       _mm_cvtps_pd(_mm_movehl_ps(addend, addend)));
    const __m128i sums = _mm_unpacklo_epi64(_mm_cvttpd_epi32(sumLow), _mm_cvttpd_epi32(sumHigh));
    return _mm_and_si128(sums, ordered);
}

void sse2ChannelsToPcmMono(uint8_t* frames, const float* left, const float* right, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i low = pcmMonoLanes(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i));
        const __m128i high = pcmMonoLanes(_mm_loadu_ps(left + i + 4), _mm_loadu_ps(right + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * static_cast<size_t>(i)), _mm_packs_epi32(low, high));
    }
    channelsToPcmMonoFrom(frames, left, right, i, count);
}

}  // namespace

const SampleConversions sse2 = {
    "sse2",
    sse2FloatStereoToChannels,
    sse2ChannelsToFloatStereo,
    sse2FloatMonoToChannels,
    sse2ChannelsToFloatMono,
    sse2PcmStereoToChannels,
    sse2ChannelsToPcmStereo,
    sse2PcmMonoToChannels,
    sse2ChannelsToPcmMono,
};

}  // namespace ambrelink::conversion_forms
