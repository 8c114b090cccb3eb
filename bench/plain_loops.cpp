// Kept in a file of their own so the compiler cannot fold them into the
// benchmark loop, just as the processing call sits behind its own calls.
#include "plain_loops.h"

namespace bench {

void plainSplitFloatStereo(const float* data, float* left, float* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        left[i] = data[2 * i];
        right[i] = data[2 * i + 1];
    }
}

void plainMergeFloatStereo(float* data, const float* left, const float* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        data[2 * i] = left[i];
        data[2 * i + 1] = right[i];
    }
}

void plainFloatStereo(float* data, float* left, float* right, int32_t frames) {
    plainSplitFloatStereo(data, left, right, frames);
    plainMergeFloatStereo(data, left, right, frames);
}

void plainFloatMono(float* data, float* left, float* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) left[i] = right[i] = data[i];
    for (int32_t i = 0; i < frames; ++i)
        data[i] = static_cast<float>((static_cast<double>(left[i]) + static_cast<double>(right[i])) * 0.5);
}

void plainPcmStereo(int16_t* data, float* left, float* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        left[i] = data[2 * i] / 32768.0f;
        right[i] = data[2 * i + 1] / 32768.0f;
    }
    for (int32_t i = 0; i < frames; ++i) {
        data[2 * i] = static_cast<int16_t>(left[i] * 32768.0f);
        data[2 * i + 1] = static_cast<int16_t>(right[i] * 32768.0f);
    }
}

void plainPcmMono(int16_t* data, float* left, float* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) left[i] = right[i] = data[i] / 32768.0f;
    for (int32_t i = 0; i < frames; ++i) {
        const int16_t half = static_cast<int16_t>(left[i] * 16384.0f);
        data[i] = static_cast<int16_t>(half + right[i] * 16384.0);
    }
}

}  // namespace bench
