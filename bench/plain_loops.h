// The reference the processing call is measured against: the same split of
// interleaved samples into two float channels and the same merge back, with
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

}  // namespace bench
