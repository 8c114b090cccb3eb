// The sample conversions on their own, against the rules written out here
// in double precision: any count of frames (the vector forms handle eight
// at a time and the rest one by one), buffers at odd addresses, and plug-in
// output far outside full scale, infinite or NaN.
#include "filter/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace ambrelink;

// Truncation toward zero into 16 bits, saturating; NaN gives 0.
int16_t expectedPcm(double scaled) {
    if (std::isnan(scaled)) return 0;
    const double truncated = std::trunc(scaled);
    if (truncated > 32767.0) return 32767;
    if (truncated < -32768.0) return -32768;
    return static_cast<int16_t>(truncated);
}

int16_t expectedMono(float left, float right) {
    const int16_t half = expectedPcm(static_cast<double>(left) * 16384.0);
    return expectedPcm(static_cast<double>(half) + static_cast<double>(right) * 16384.0);
}

// Plug-in output of every kind, left and right differing.
std::vector<float> pluginOutput(size_t count, int seed) {
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 1.5f, -1.5f, 4.0f, -4.0f,
                              1e30f, -1e30f, 3.0517578e-05f, -3.0517578e-05f, 1e-20f, -1e-20f, 1e-42f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), 2.0f, -2.0f, 0.5f, -0.5f};
    const size_t specialCount = sizeof specials / sizeof specials[0];
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = (i + seed) % 3 == 0 ? specials[(i * 7 + seed) % specialCount]
                                        : std::sin(static_cast<float>(i * 13 + seed)) * 1.3f;
    return values;
}

class Conversions : public ::testing::TestWithParam<int> {
protected:
    // Host bytes start one byte into a buffer, so no sample is aligned.
    BYTE* hostBytes(size_t bytes) {
        storage.assign(bytes + 1, 0xEE);
        return storage.data() + 1;
    }
    std::vector<BYTE> storage;
};

TEST_P(Conversions, PcmStereoOutTruncatesAndSaturates) {
    const int32_t count = GetParam();
    const std::vector<float> left = pluginOutput(count, 1), right = pluginOutput(count, 2);
    BYTE* frames = hostBytes(4 * static_cast<size_t>(count));
    channelsToPcmStereo(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        int16_t outLeft, outRight;
        std::memcpy(&outLeft, frames + 4 * i, 2);
        std::memcpy(&outRight, frames + 4 * i + 2, 2);
        ASSERT_EQ(expectedPcm(left[i] * 32768.0), outLeft) << i << ": " << left[i];
        ASSERT_EQ(expectedPcm(right[i] * 32768.0), outRight) << i << ": " << right[i];
    }
    EXPECT_EQ(0xEE, storage[0]);
}

TEST_P(Conversions, PcmMonoOutTakesTheTwoTruncatingSteps) {
    const int32_t count = GetParam();
    const std::vector<float> left = pluginOutput(count, 3), right = pluginOutput(count, 5);
    BYTE* frames = hostBytes(2 * static_cast<size_t>(count));
    channelsToPcmMono(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        int16_t out;
        std::memcpy(&out, frames + 2 * i, 2);
        ASSERT_EQ(expectedMono(left[i], right[i]), out) << i << ": " << left[i] << ", " << right[i];
    }
}

TEST_P(Conversions, PcmInDividesBy32768) {
    const int32_t count = GetParam();
    std::vector<int16_t> samples(2 * static_cast<size_t>(count));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 4099 + 32768 * (i % 2));
    BYTE* frames = hostBytes(samples.size() * 2);
    if (count > 0) std::memcpy(frames, samples.data(), samples.size() * 2);
    std::vector<float> left(count + 1, 7.0f), right(count + 1, 7.0f);
    pcmStereoToChannels(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(static_cast<float>(samples[2 * i] / 32768.0), left[i]);
        ASSERT_EQ(static_cast<float>(samples[2 * i + 1] / 32768.0), right[i]);
    }
    EXPECT_EQ(7.0f, left[count]) << "nothing past the frames is written";

    pcmMonoToChannels(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(static_cast<float>(samples[i] / 32768.0), left[i]);
        ASSERT_EQ(left[i], right[i]);
    }
    EXPECT_EQ(7.0f, right[count]);
}

TEST_P(Conversions, FloatMonoOutIsTheMeanRoundedOnce) {
    const int32_t count = GetParam();
    // Two values whose single-precision sum overflows, though their mean does not.
    std::vector<float> left = pluginOutput(count, 7), right = pluginOutput(count, 11);
    if (count > 0) left[0] = right[0] = std::numeric_limits<float>::max();
    BYTE* frames = hostBytes(4 * static_cast<size_t>(count));
    channelsToFloatMono(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        float out;
        std::memcpy(&out, frames + 4 * i, 4);
        const float mean = static_cast<float>((static_cast<double>(left[i]) + right[i]) / 2.0);
        if (std::isnan(mean))
            ASSERT_TRUE(std::isnan(out));
        else
            ASSERT_EQ(mean, out) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, Conversions,
                         ::testing::Values(0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 37, 64, 1001));

}  // namespace
