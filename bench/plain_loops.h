// The reference the processing call is measured against: the same split of
// interleaved samples into float channels and the same merge back, with
// the same arithmetic (the mono means included), as bare loops over
// aligned, typed arrays with nothing else around them: no lock, no plug-in
// call, no saturation and no care for NaNs.
#pragma once

#include <cstdint>

namespace bench {

void plainSplitFloatStereo(const float* data, float* left, float* right, int32_t frames);
void plainMergeFloatStereo(float* data, const float* left, const float* right, int32_t frames);

// Split and merge back, one layout each.
void plainFloatStereo(float* data, float* left, float* right, int32_t frames);
void plainFloatMono(float* data, float* left, float* right, int32_t frames);
void plainPcmStereo(int16_t* data, float* left, float* right, int32_t frames);
void plainPcmMono(int16_t* data, float* left, float* right, int32_t frames);
// Any number of channels, one array each: 24-bit samples in three bytes,
// and 32-bit ones.
void plainPcm24(uint8_t* data, float* const* channels, int32_t channelCount, int32_t frames);
void plainPcm32(int32_t* data, float* const* channels, int32_t channelCount, int32_t frames);

}  // namespace bench
