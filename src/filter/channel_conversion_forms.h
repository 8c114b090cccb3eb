// What the forms of the channel conversions share: the plain rules over a
// range of frames (the vector forms run them for the frames after their
// last whole step) and the three sets.
#pragma once

#include "filter/channel_conversion.h"

namespace ambrelink::channel_forms {

// Frames [from, count) by the plain rules.
void splitFrom(SampleType type, const uint8_t* frames, float* const* planes, int32_t channels, int32_t from,
               int32_t count);
void mergeFrom(SampleType type, uint8_t* frames, const float* const* planes, int32_t channels, int32_t from,
               int32_t count);

// The double-precision channels: 64-bit values moved unchanged.
void splitDoublesPlain(const uint8_t* frames, double* const* planes, int32_t channels, int32_t count);
void mergeDoublesPlain(uint8_t* frames, const double* const* planes, int32_t channels, int32_t count);

extern const ChannelConversions plain;
extern const ChannelConversions sse2;
extern const ChannelConversions avx;

}  // namespace ambrelink::channel_forms
