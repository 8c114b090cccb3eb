// The vector steps of the channel conversions, shared by the SSE2 and the
// AVX form. Each form's file is compiled for its own processor options, so
// everything here has internal linkage: every file gets a copy made with its
// own options. Include only from those two files.
//
// Samples of 32 bits (float, 32-bit PCM, 24 in 32) are converted where they
// lie: four frames of up to four channels are loaded as four rows, converted
// lane by lane and transposed into four channels of four frames (and the
// reverse on the way back). Beyond four channels a second group of four
// ends at the last channel, overlapping the first. Samples of other sizes
// (16-bit, packed 24-bit, 64-bit float) are first widened, a few dozen
// frames at a time, into single-precision rows in a small block on the
// stack, which the same transposes then distribute; the host's bytes are
// still read once and written once.
//
// Every step gives the plain form's result bit for bit: integers convert
// exactly or with one rounding to nearest, as the plain form's; scalings are
// by powers of two; the float clamps before each conversion to integer keep
// every value in range, and where a conversion gives the integer indefinite
// (0x80000000) the result is fixed up by a mask.
#pragma once

#include "filter/channel_conversion_forms.h"
#include "filter/sample_conversion_lanes.h"

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstddef>
#include <cstdint>

namespace ambrelink::channel_forms {
namespace {

inline __m128i loadLanes(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void storeLanes(uint8_t* at, __m128i lanes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), lanes); }

// mask ? a : b, lane by lane.
inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// NaN lanes become 0, then everything is clamped to [low, high].
inline __m128 clampedOrdered(__m128 value, float low, float high) {
    value = _mm_and_ps(value, _mm_cmpord_ps(value, value));
    return _mm_max_ps(_mm_min_ps(value, _mm_set1_ps(high)), _mm_set1_ps(low));
}

// A 24-bit value of the plug-in's, truncated and held within 24 bits.
inline __m128i truncatedPcm24Lanes(__m128 value) {
    return _mm_cvttps_epi32(clampedOrdered(_mm_mul_ps(value, _mm_set1_ps(8388608.0f)), -8388608.0f, 8388607.0f));
}

// Where the plug-in's value is, bit for bit, the one the sample went in as.
inline __m128i sameBits(__m128 value, __m128 original) {
    return _mm_cmpeq_epi32(_mm_castps_si128(value), _mm_castps_si128(original));
}

// Conversions of four 32-bit lanes, in and out; `original` is what the
// host's buffer held there.
struct Float32Lanes {
    static constexpr SampleType type = SampleType::float32;
    static constexpr bool keepsOriginal = false;
    static __m128 toFloat(__m128i bits) { return _mm_castsi128_ps(bits); }
    static __m128i fromFloat(__m128 value, __m128i) { return _mm_castps_si128(value); }
};

struct Pcm32Lanes {
    static constexpr SampleType type = SampleType::pcm32;
    static constexpr bool keepsOriginal = true;
    static __m128 toFloat(__m128i lanes) {
        return _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(1.0f / 2147483648.0f));
    }
    static __m128i fromFloat(__m128 value, __m128i original) {
        const __m128 ordered = _mm_and_ps(value, _mm_cmpord_ps(value, value));
        const __m128 scaled = _mm_mul_ps(ordered, _mm_set1_ps(2147483648.0f));
        // At 2^31 and above the conversion gives 0x80000000, which the mask
        // turns into 0x7FFFFFFF; below -2^31 it is -2^31 as it should be.
        const __m128i high = _mm_castps_si128(_mm_cmpge_ps(scaled, _mm_set1_ps(2147483648.0f)));
        const __m128i converted = _mm_xor_si128(_mm_cvttps_epi32(scaled), high);
        return select(sameBits(value, toFloat(original)), original, converted);
    }
};

struct Pcm24In32Lanes {
    static constexpr SampleType type = SampleType::pcm24in32;
    static constexpr bool keepsOriginal = true;
    static __m128 toFloat(__m128i lanes) {
        const __m128i container = _mm_and_si128(lanes, _mm_set1_epi32(~0xFF));
        return _mm_mul_ps(_mm_cvtepi32_ps(container), _mm_set1_ps(1.0f / 2147483648.0f));
    }
    static __m128i fromFloat(__m128 value, __m128i original) {
        const __m128i converted = _mm_slli_epi32(truncatedPcm24Lanes(value), 8);
        return select(sameBits(value, toFloat(original)), original, converted);
    }
};

// Rows of `channels` 32-bit lanes, one row a frame, into the planes.
template <class Lanes> void splitRows(const uint8_t* rows, float* const* planes, int32_t channels, int32_t count) {
    const size_t rowBytes = 4 * static_cast<size_t>(channels);
    int32_t i = 0;
    if (channels == 1) {
        for (; i + 4 <= count; i += 4) _mm_storeu_ps(planes[0] + i, Lanes::toFloat(loadLanes(rows + 4 * size_t(i))));
    } else if (channels == 2) {
        for (; i + 4 <= count; i += 4) {
            const uint8_t* const at = rows + 8 * size_t(i);
            const __m128 a = Lanes::toFloat(loadLanes(at)), b = Lanes::toFloat(loadLanes(at + 16));
            _mm_storeu_ps(planes[0] + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_storeu_ps(planes[1] + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    } else {
        // With three channels a row's fourth lane is the next frame's first
        // sample: the last row may not read past the buffer.
        const int32_t lastStart = channels >= 4 ? count - 4 : count - 5;
        const int32_t groupLanes = channels < 4 ? channels : 4;
        const int32_t secondGroup = channels > 4 ? channels - 4 : 0;
        for (; i <= lastStart; i += 4) {
            for (int32_t first = 0;; first = secondGroup) {
                const uint8_t* const at = rows + rowBytes * size_t(i) + 4 * size_t(first);
                __m128 r0 = Lanes::toFloat(loadLanes(at)), r1 = Lanes::toFloat(loadLanes(at + rowBytes));
                __m128 r2 = Lanes::toFloat(loadLanes(at + 2 * rowBytes)), r3 = Lanes::toFloat(loadLanes(at + 3 * rowBytes));
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_storeu_ps(planes[first] + i, r0);
                _mm_storeu_ps(planes[first + 1] + i, r1);
                _mm_storeu_ps(planes[first + 2] + i, r2);
                if (groupLanes == 4) _mm_storeu_ps(planes[first + 3] + i, r3);
                if (first == secondGroup) break;
            }
        }
    }
    splitFrom(Lanes::type, rows, planes, channels, i, count);
}

// What the host's buffer holds at a row, for the conversions that keep it.
template <class Lanes> inline __m128i originalAt(const uint8_t* at) {
    if constexpr (Lanes::keepsOriginal) return loadLanes(at);
    return _mm_setzero_si128();
}

// The planes into rows of `channels` 32-bit lanes.
template <class Lanes>
void mergeRows(uint8_t* rows, const float* const* planes, int32_t channels, int32_t count) {
    const size_t rowBytes = 4 * static_cast<size_t>(channels);
    int32_t i = 0;
    if (channels == 1) {
        for (; i + 4 <= count; i += 4) {
            uint8_t* const at = rows + 4 * size_t(i);
            storeLanes(at, Lanes::fromFloat(_mm_loadu_ps(planes[0] + i), originalAt<Lanes>(at)));
        }
    } else if (channels == 2) {
        for (; i + 4 <= count; i += 4) {
            uint8_t* const at = rows + 8 * size_t(i);
            const __m128 left = _mm_loadu_ps(planes[0] + i), right = _mm_loadu_ps(planes[1] + i);
            storeLanes(at, Lanes::fromFloat(_mm_unpacklo_ps(left, right), originalAt<Lanes>(at)));
            storeLanes(at + 16, Lanes::fromFloat(_mm_unpackhi_ps(left, right), originalAt<Lanes>(at + 16)));
        }
    } else {
        const int32_t lastStart = channels >= 4 ? count - 4 : count - 5;
        const int32_t groupLanes = channels < 4 ? channels : 4;
        const int32_t secondGroup = channels > 4 ? channels - 4 : 0;
        // With three channels a row's fourth lane is the next frame's first
        // sample, stored before that frame's own row: it is stored as it was
        // where the next row reads the host's sample back.
        const __m128i fourthLane = _mm_set_epi32(-1, 0, 0, 0);
        for (; i <= lastStart; i += 4) {
            for (int32_t first = 0;; first = secondGroup) {
                __m128 r0 = _mm_loadu_ps(planes[first] + i), r1 = _mm_loadu_ps(planes[first + 1] + i);
                __m128 r2 = _mm_loadu_ps(planes[first + 2] + i);
                __m128 r3 = groupLanes == 4 ? _mm_loadu_ps(planes[first + 3] + i) : r0;
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                uint8_t* const at = rows + rowBytes * size_t(i) + 4 * size_t(first);
                const __m128 row[4] = {r0, r1, r2, r3};
                for (int k = 0; k < 4; ++k) {
                    uint8_t* const rowAt = at + rowBytes * size_t(k);
                    const __m128i original = originalAt<Lanes>(rowAt);
                    __m128i out = Lanes::fromFloat(row[k], original);
                    if (Lanes::keepsOriginal && groupLanes < 4) out = select(fourthLane, original, out);
                    storeLanes(rowAt, out);
                }
                if (first == secondGroup) break;
            }
        }
    }
    mergeFrom(Lanes::type, rows, planes, channels, i, count);
}

// Samples of other sizes, widened to single precision and back; each
// handles as many whole vector steps as fit and returns how many samples
// that was (the caller does the rest by the plain rules).
struct Pcm16Samples {
    static constexpr SampleType type = SampleType::pcm16;
    static int32_t widen(const uint8_t* in, float* out, int32_t samples) {
        int32_t i = 0;
        for (; i + 8 <= samples; i += 8) {
            const __m128i eight = loadLanes(in + 2 * size_t(i));
            _mm_storeu_ps(out + i, conversion_forms::pcmLanesToFloat(_mm_srai_epi32(_mm_unpacklo_epi16(eight, eight), 16)));
            _mm_storeu_ps(out + i + 4,
                          conversion_forms::pcmLanesToFloat(_mm_srai_epi32(_mm_unpackhi_epi16(eight, eight), 16)));
        }
        return i;
    }
    static int32_t narrow(const float* in, uint8_t* out, int32_t samples) {
        const __m128 scale = _mm_set1_ps(32768.0f);
        int32_t i = 0;
        for (; i + 8 <= samples; i += 8) {
            const __m128i low = conversion_forms::truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(in + i), scale));
            const __m128i high = conversion_forms::truncatedPcmLanes(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale));
            storeLanes(out + 2 * size_t(i), _mm_packs_epi32(low, high));
        }
        return i;
    }
};

// Four packed 24-bit samples (twelve bytes; sixteen are read) as 32-bit
// containers: each sample in the top three bytes of its lane.
inline __m128i pcm24Containers(const uint8_t* at) {
    const __m128i bytes = loadLanes(at);
#if defined(__SSSE3__)
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11));
#else
    const __m128i pairs = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i laterPairs = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    return _mm_slli_epi32(_mm_unpacklo_epi64(pairs, laterPairs), 8);
#endif
}

// The low three bytes of each lane, packed into the low twelve bytes; the
// top four are zero.
inline __m128i packedPcm24(__m128i lanes) {
#if defined(__SSSE3__)
    return _mm_shuffle_epi8(lanes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
#else
    const __m128i low = _mm_and_si128(lanes, _mm_set1_epi32(0x00FFFFFF));
    // Each 64-bit lane a | b << 32 becomes a | b << 24: six bytes.
    const __m128i firsts = _mm_and_si128(low, _mm_set_epi32(0, -1, 0, -1));
    const __m128i seconds = _mm_srli_epi64(_mm_andnot_si128(_mm_set_epi32(0, -1, 0, -1), low), 8);
    const __m128i sixes = _mm_or_si128(firsts, seconds);
    // The upper six bytes (at 8) move down to 6.
    const __m128i lowSix = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    return _mm_or_si128(_mm_and_si128(sixes, lowSix), _mm_andnot_si128(lowSix, _mm_srli_si128(sixes, 2)));
#endif
}

struct Pcm24Samples {
    static constexpr SampleType type = SampleType::pcm24;
    static int32_t widen(const uint8_t* in, float* out, int32_t samples) {
        const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
        int32_t i = 0;
        // Each step reads four bytes past its twelve: the last two samples
        // are left to the caller.
        for (; i + 6 <= samples; i += 4)
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(pcm24Containers(in + 3 * size_t(i))), scale));
        return i;
    }
    static int32_t narrow(const float* in, uint8_t* out, int32_t samples) {
        int32_t i = 0;
        for (; i + 16 <= samples; i += 16) {
            const __m128i a = packedPcm24(truncatedPcm24Lanes(_mm_loadu_ps(in + i)));
            const __m128i b = packedPcm24(truncatedPcm24Lanes(_mm_loadu_ps(in + i + 4)));
            const __m128i c = packedPcm24(truncatedPcm24Lanes(_mm_loadu_ps(in + i + 8)));
            const __m128i d = packedPcm24(truncatedPcm24Lanes(_mm_loadu_ps(in + i + 12)));
            uint8_t* const at = out + 3 * size_t(i);
            storeLanes(at, _mm_or_si128(a, _mm_slli_si128(b, 12)));
            storeLanes(at + 16, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
            storeLanes(at + 32, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
        }
        return i;
    }
};

struct Float64Samples {
    static constexpr SampleType type = SampleType::float64;
    static int32_t widen(const uint8_t* in, float* out, int32_t samples) {
        int32_t i = 0;
        for (; i + 4 <= samples; i += 4) {
            const double* const at = reinterpret_cast<const double*>(in + 8 * size_t(i));
            const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(at)), high = _mm_cvtpd_ps(_mm_loadu_pd(at + 2));
            _mm_storeu_ps(out + i, _mm_movelh_ps(low, high));
        }
        return i;
    }
    // Two values into two doubles, each the host's own where it went in
    // as the value.
    static void narrowPair(__m128 values, double* at) {
        const __m128d original = _mm_loadu_pd(at);
        const __m128i same = sameBits(values, _mm_cvtpd_ps(original));
        const __m128i sameWide = _mm_shuffle_epi32(same, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128i out = select(sameWide, _mm_castpd_si128(original), _mm_castpd_si128(_mm_cvtps_pd(values)));
        _mm_storeu_pd(at, _mm_castsi128_pd(out));
    }
    static int32_t narrow(const float* in, uint8_t* out, int32_t samples) {
        int32_t i = 0;
        for (; i + 4 <= samples; i += 4) {
            double* const at = reinterpret_cast<double*>(out + 8 * size_t(i));
            const __m128 four = _mm_loadu_ps(in + i);
            narrowPair(four, at);
            narrowPair(_mm_movehl_ps(four, four), at + 2);
        }
        return i;
    }
};

// Frames widened into the rows of a block of this many frames at a time.
constexpr int32_t stagedFrames = 64;

// The planes from an offset on, for one block of frames.
template <typename Sample> struct PlanesFrom {
    PlanesFrom(Sample* const* planes, int32_t channels, int32_t offset) {
        for (int32_t c = 0; c < channels; ++c) at[c] = planes[c] + offset;
    }
    Sample* at[maxStreamChannels];
};

template <class Samples>
void splitStaged(const uint8_t* frames, float* const* planes, int32_t channels, int32_t count) {
    alignas(16) float rows[stagedFrames * maxStreamChannels];
    constexpr size_t sampleSize = sampleBytes(Samples::type);  // folded: no inline code shared
    const size_t frameBytes = sampleSize * size_t(channels);
    for (int32_t start = 0; start < count; start += stagedFrames) {
        const int32_t frameCount = count - start < stagedFrames ? count - start : stagedFrames;
        const int32_t samples = frameCount * channels;
        const uint8_t* const in = frames + frameBytes * size_t(start);
        float* const out = rows;
        const int32_t widened = Samples::widen(in, out, samples);
        float* const flat[1] = {out};
        splitFrom(Samples::type, in, flat, 1, widened, samples);
        const PlanesFrom<float> block(planes, channels, start);
        splitRows<Float32Lanes>(reinterpret_cast<const uint8_t*>(rows), block.at, channels, frameCount);
    }
}

template <class Samples>
void mergeStaged(uint8_t* frames, const float* const* planes, int32_t channels, int32_t count) {
    alignas(16) float rows[stagedFrames * maxStreamChannels];
    constexpr size_t sampleSize = sampleBytes(Samples::type);  // folded: no inline code shared
    const size_t frameBytes = sampleSize * size_t(channels);
    for (int32_t start = 0; start < count; start += stagedFrames) {
        const int32_t frameCount = count - start < stagedFrames ? count - start : stagedFrames;
        const int32_t samples = frameCount * channels;
        const PlanesFrom<const float> block(planes, channels, start);
        mergeRows<Float32Lanes>(reinterpret_cast<uint8_t*>(rows), block.at, channels, frameCount);
        uint8_t* const out = frames + frameBytes * size_t(start);
        const int32_t narrowed = Samples::narrow(rows, out, samples);
        const float* const flat[1] = {rows};
        mergeFrom(Samples::type, out, flat, 1, narrowed, samples);
    }
}

template <SampleType type> void vectorSplit(const uint8_t* frames, float* const* planes, int32_t channels, int32_t count) {
    if constexpr (type == SampleType::float32) splitRows<Float32Lanes>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm32) splitRows<Pcm32Lanes>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm24in32) splitRows<Pcm24In32Lanes>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm16) splitStaged<Pcm16Samples>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm24) splitStaged<Pcm24Samples>(frames, planes, channels, count);
    else splitStaged<Float64Samples>(frames, planes, channels, count);
}

template <SampleType type>
void vectorMerge(uint8_t* frames, const float* const* planes, int32_t channels, int32_t count) {
    if constexpr (type == SampleType::float32) mergeRows<Float32Lanes>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm32) mergeRows<Pcm32Lanes>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm24in32) mergeRows<Pcm24In32Lanes>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm16) mergeStaged<Pcm16Samples>(frames, planes, channels, count);
    else if constexpr (type == SampleType::pcm24) mergeStaged<Pcm24Samples>(frames, planes, channels, count);
    else mergeStaged<Float64Samples>(frames, planes, channels, count);
}

// One complete set, named.
constexpr ChannelConversions vectorConversions(const char* name) {
    return {
        name,
        {vectorSplit<SampleType::pcm16>, vectorSplit<SampleType::pcm24>, vectorSplit<SampleType::pcm24in32>,
         vectorSplit<SampleType::pcm32>, vectorSplit<SampleType::float32>, vectorSplit<SampleType::float64>},
        {vectorMerge<SampleType::pcm16>, vectorMerge<SampleType::pcm24>, vectorMerge<SampleType::pcm24in32>,
         vectorMerge<SampleType::pcm32>, vectorMerge<SampleType::float32>, vectorMerge<SampleType::float64>},
        splitDoublesPlain,
        mergeDoublesPlain,
    };
}

}  // namespace
}  // namespace ambrelink::channel_forms
