// Steps on four lanes that the SSE2 and AVX forms of the sample conversions
// share, so both apply the same 16-bit rules. Each form's file is compiled
// for its own processor options, so these have internal linkage: every file
// gets a copy made with its own options, and no linker can hand one form's
// copy to the other. Include only from those two files.
#pragma once

#include <emmintrin.h>

namespace ambrelink::conversion_forms {
namespace {

// Truncated toward zero into 32-bit lanes within the 16-bit range. Values
// below -32768 need no clamp: their conversion gives a large negative lane
// (or the integer indefinite, 0x80000000), which the saturating pack that
// follows turns into -32768 all the same.
inline __m128i truncatedPcmLanes(__m128 scaled) {
    const __m128 ordered = _mm_and_ps(scaled, _mm_cmpord_ps(scaled, scaled));
    return _mm_cvttps_epi32(_mm_min_ps(ordered, _mm_set1_ps(32767.0f)));
}

inline __m128 pcmLanesToFloat(__m128i lanes) { return _mm_mul_ps(_mm_cvtepi32_ps(lanes), _mm_set1_ps(1.0f / 32768.0f)); }

}  // namespace
}  // namespace ambrelink::conversion_forms
