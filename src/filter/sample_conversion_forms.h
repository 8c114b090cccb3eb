// What the two forms of the sample conversions share: the plain loops over
// a range of frames (the SSE2 form runs them for the frames after its last
// whole vector) and the two sets.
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

}  // namespace ambrelink::conversion_forms
