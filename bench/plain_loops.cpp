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

void plainPcm24(uint8_t* data, float* const* channels, int32_t channelCount, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < channelCount; ++c) {
            const uint8_t* at = data + 3 * (i * channelCount + c);
            const int32_t sample = static_cast<int32_t>((at[0] << 8) | (at[1] << 16) | (at[2] << 24)) >> 8;
            channels[c][i] = static_cast<float>(sample) / 8388608.0f;
        }
    }
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < channelCount; ++c) {
            uint8_t* at = data + 3 * (i * channelCount + c);
            const int32_t sample = static_cast<int32_t>(channels[c][i] * 8388608.0f);
            at[0] = static_cast<uint8_t>(sample);
            at[1] = static_cast<uint8_t>(sample >> 8);
            at[2] = static_cast<uint8_t>(sample >> 16);
        }
    }
}

void plainPcm32(int32_t* data, float* const* channels, int32_t channelCount, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channelCount; ++c)
            channels[c][i] = static_cast<float>(data[i * channelCount + c]) / 2147483648.0f;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channelCount; ++c)
            data[i * channelCount + c] = static_cast<int32_t>(channels[c][i] * 2147483648.0f);
}

}  // namespace bench
