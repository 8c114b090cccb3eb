// What the forms of the sample conversions share: the plain loops over a
// range of frames (the vector forms run them for the frames after their
// last whole step) and the three sets.
#pragma once

#include "filter/sample_conversion.h"

namespace ambrelink::conversion_forms {

void floatStereoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count);
void channelsToFloatStereoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count);
void pcmStereoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count);
void channelsToPcmStereoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count);
void pcmMonoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count);
void channelsToPcmMonoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count);

void floatMonoToChannelsFrom(const uint8_t* frames, float* left, float* right, int32_t from, int32_t count);
void channelsToFloatMonoFrom(uint8_t* frames, const float* left, const float* right, int32_t from, int32_t count);

extern const SampleConversions plain;
extern const SampleConversions sse2;
extern const SampleConversions avx;

}  // namespace ambrelink::conversion_forms
