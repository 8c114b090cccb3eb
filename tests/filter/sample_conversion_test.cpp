// The sample conversions on their own, in each form the processor can run
// (plain loops, SSE2), against the rules written out here in double
// precision: any count of frames (the vector forms handle eight at a time
// and the rest one by one), buffers at odd addresses, and plug-in output far
// outside full scale, infinite or NaN.
#include "filter/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ambrelink;

#if defined(__i386__) && !defined(__SSE2_MATH__)
// The reference below is formed in double; the x87 unit rounds to double
// only with its precision set to 53 bits.
class DoubleRoundingForTheReference {
public:
    DoubleRoundingForTheReference() {
        asm volatile("fnstcw %0" : "=m"(saved));
        const unsigned short doublePrecision = static_cast<unsigned short>((saved & ~0x0300) | 0x0200);
        asm volatile("fldcw %0" : : "m"(doublePrecision));
    }
    ~DoubleRoundingForTheReference() { asm volatile("fldcw %0" : : "m"(saved)); }

private:
    unsigned short saved;
};
#else
struct DoubleRoundingForTheReference {};
#endif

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

std::vector<const SampleConversions*> availableForms() {
    std::vector<const SampleConversions*> forms = {&plainConversions()};
    if (sse2Conversions()) forms.push_back(sse2Conversions());
    if (avxConversions()) forms.push_back(avxConversions());
    return forms;
}

class Conversions : public ::testing::TestWithParam<std::tuple<const SampleConversions*, int>> {
protected:
    const SampleConversions& form() const { return *std::get<0>(GetParam()); }
    int32_t frameCount() const { return std::get<1>(GetParam()); }

    // Host bytes start one byte into a buffer, so no sample is aligned.
    uint8_t* hostBytes(size_t bytes) {
        storage.assign(bytes + 1, 0xEE);
        return storage.data() + 1;
    }
    std::vector<uint8_t> storage;
    [[maybe_unused]] DoubleRoundingForTheReference rounding;
};

TEST_P(Conversions, PcmStereoOutTruncatesAndSaturates) {
    const int32_t count = frameCount();
    const std::vector<float> left = pluginOutput(count, 1), right = pluginOutput(count, 2);
    uint8_t* frames = hostBytes(4 * static_cast<size_t>(count));
    form().channelsToPcmStereo(frames, left.data(), right.data(), count);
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
    const int32_t count = frameCount();
    const std::vector<float> left = pluginOutput(count, 3), right = pluginOutput(count, 5);
    uint8_t* frames = hostBytes(2 * static_cast<size_t>(count));
    form().channelsToPcmMono(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        int16_t out;
        std::memcpy(&out, frames + 2 * i, 2);
        ASSERT_EQ(expectedMono(left[i], right[i]), out) << i << ": " << left[i] << ", " << right[i];
    }
}

TEST_P(Conversions, PcmInDividesBy32768) {
    const int32_t count = frameCount();
    std::vector<int16_t> samples(2 * static_cast<size_t>(count));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 4099 + 32768 * (i % 2));
    uint8_t* frames = hostBytes(samples.size() * 2);
    if (count > 0) std::memcpy(frames, samples.data(), samples.size() * 2);
    std::vector<float> left(count + 1, 7.0f), right(count + 1, 7.0f);
    form().pcmStereoToChannels(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(static_cast<float>(samples[2 * i] / 32768.0), left[i]);
        ASSERT_EQ(static_cast<float>(samples[2 * i + 1] / 32768.0), right[i]);
    }
    EXPECT_EQ(7.0f, left[count]) << "nothing past the frames is written";

    form().pcmMonoToChannels(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(static_cast<float>(samples[i] / 32768.0), left[i]);
        ASSERT_EQ(left[i], right[i]);
    }
    EXPECT_EQ(7.0f, right[count]);
}

TEST_P(Conversions, FloatMonoOutIsTheMeanRoundedOnce) {
    const int32_t count = frameCount();
    // Two values whose single-precision sum overflows, though their mean does not.
    std::vector<float> left = pluginOutput(count, 7), right = pluginOutput(count, 11);
    if (count > 0) left[0] = right[0] = std::numeric_limits<float>::max();
    uint8_t* frames = hostBytes(4 * static_cast<size_t>(count));
    form().channelsToFloatMono(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        float out;
        std::memcpy(&out, frames + 4 * i, 4);
        const float mean = static_cast<float>((static_cast<double>(left[i]) + right[i]) / 2.0);
        if (std::isnan(left[i]) || std::isnan(right[i])) {
            // The NaN passed on is the left one if it is one, quieted.
            uint32_t nan, outBits;
            std::memcpy(&nan, std::isnan(left[i]) ? &left[i] : &right[i], 4);
            std::memcpy(&outBits, &out, 4);
            ASSERT_EQ(nan | 0x00400000u, outBits) << i;
        } else if (std::isnan(mean)) {
            ASSERT_TRUE(std::isnan(out));
        } else {
            ASSERT_EQ(mean, out) << i;
        }
    }
}

TEST_P(Conversions, FloatStereoTravelsBitForBit) {
    const int32_t count = frameCount();
    // Every kind of bit pattern, signalling NaNs and denormals among them.
    std::vector<uint32_t> patterns(2 * static_cast<size_t>(count));
    for (size_t i = 0; i < patterns.size(); ++i) {
        const uint32_t kinds[] = {0x7F800001u, 0xFFBFFFFFu, 0x7FC00000u, 0x00000001u, 0x80000000u, 0x3F800000u};
        patterns[i] = i % 3 == 0 ? kinds[i / 3 % 6] : static_cast<uint32_t>(i * 2654435761u);
    }
    uint8_t* frames = hostBytes(patterns.size() * 4);
    if (count > 0) std::memcpy(frames, patterns.data(), patterns.size() * 4);
    std::vector<float> left(count + 1, 7.0f), right(count + 1, 7.0f);
    form().floatStereoToChannels(frames, left.data(), right.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(0, std::memcmp(&left[i], &patterns[2 * i], 4)) << i;
        ASSERT_EQ(0, std::memcmp(&right[i], &patterns[2 * i + 1], 4)) << i;
    }
    EXPECT_EQ(7.0f, left[count]) << "nothing past the frames is written";

    std::vector<uint8_t> back(patterns.size() * 4 + 1, 0xEE);
    form().channelsToFloatStereo(back.data(), left.data(), right.data(), count);
    if (count > 0) {
        EXPECT_EQ(0, std::memcmp(back.data(), frames, patterns.size() * 4));
    }
    EXPECT_EQ(0xEE, back.back());
}

INSTANTIATE_TEST_SUITE_P(FormsAndFrameCounts, Conversions,
                         ::testing::Combine(::testing::ValuesIn(availableForms()),
                                            ::testing::Values(0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 37, 64, 1001)),
                         [](const ::testing::TestParamInfo<Conversions::ParamType>& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Every vector form gives the plain form's bytes for the same input in every
// conversion, NaN payloads included, signalling ones among them.
class FormsAgree : public ::testing::TestWithParam<int> {};

TEST_P(FormsAgree, BitForBit) {
    if (!sse2Conversions()) GTEST_SKIP() << "the processor has no SSE2";
    [[maybe_unused]] DoubleRoundingForTheReference rounding;
    const SampleConversions& plain = plainConversions();
    const int32_t count = GetParam();
    std::vector<float> left = pluginOutput(count, 13), right = pluginOutput(count, 17);
    const uint32_t nans[] = {0x7F800001u, 0xFFBFFFFFu, 0x7FC12345u, 0xFFC00000u};
    for (int32_t i = 0; i < count; i += 5) std::memcpy(&left[i], &nans[i / 5 % 4], 4);
    for (int32_t i = 2; i < count; i += 7) std::memcpy(&right[i], &nans[i / 7 % 4], 4);
    std::vector<uint8_t> host(8 * static_cast<size_t>(count));
    for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<uint8_t>(i * 151 + 7);

    for (const SampleConversions* form : {sse2Conversions(), avxConversions()}) {
        if (!form) continue;
        SCOPED_TRACE(form->name);
        const size_t bytes = host.size();
        using Merge = SampleConversions::Merge;
        for (Merge SampleConversions::*merge :
             {&SampleConversions::channelsToFloatStereo, &SampleConversions::channelsToFloatMono,
              &SampleConversions::channelsToPcmStereo, &SampleConversions::channelsToPcmMono}) {
            std::vector<uint8_t> fromPlain(bytes + 1, 0xEE), fromVector(bytes + 1, 0xEE);
            (plain.*merge)(fromPlain.data(), left.data(), right.data(), count);
            (form->*merge)(fromVector.data(), left.data(), right.data(), count);
            for (size_t i = 0; i < fromPlain.size(); ++i) ASSERT_EQ(fromPlain[i], fromVector[i]) << "byte " << i;
        }
        // Into the plug-in, from host bytes of every pattern.
        using Split = SampleConversions::Split;
        for (Split SampleConversions::*split :
             {&SampleConversions::floatStereoToChannels, &SampleConversions::floatMonoToChannels,
              &SampleConversions::pcmStereoToChannels, &SampleConversions::pcmMonoToChannels}) {
            std::vector<float> plainLeft(count + 1), plainRight(count + 1), vectorLeft(count + 1), vectorRight(count + 1);
            (plain.*split)(host.data(), plainLeft.data(), plainRight.data(), count);
            (form->*split)(host.data(), vectorLeft.data(), vectorRight.data(), count);
            ASSERT_EQ(0, std::memcmp(plainLeft.data(), vectorLeft.data(), plainLeft.size() * 4));
            ASSERT_EQ(0, std::memcmp(plainRight.data(), vectorRight.data(), plainRight.size() * 4));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, FormsAgree, ::testing::Values(1, 7, 8, 9, 17, 64, 1001));

#if defined(__i386__) && !defined(__SSE2_MATH__)
// The plain form on the x87 unit: the sums the rules form in double come out
// as double sums whatever precision the host set, and the host's setting is
// left as it was. (Three plus a tiny negative value is exactly 3 in double,
// just below it in the x87 unit's own 64-bit precision.)
TEST(PlainFormOnX87, RoundsAsDoubleAndKeepsTheHostsPrecision) {
    const float left[] = {3.0f / 16384.0f}, right[] = {-1e-20f};
    for (const unsigned short hostControl : {0x037F /* 64-bit */, 0x027F /* 53-bit */, 0x007F /* 24-bit */}) {
        SCOPED_TRACE(hostControl);
        unsigned short saved = 0, after = 0;
        asm volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved) : "m"(hostControl));
        int16_t mono = 0;
        plainConversions().channelsToPcmMono(reinterpret_cast<uint8_t*>(&mono), left, right, 1);
        asm volatile("fnstcw %0\n\tfldcw %1" : "=m"(after) : "m"(saved));
        EXPECT_EQ(mono, 3);
        EXPECT_EQ(after, hostControl);
    }
}
#endif

// The library uses the widest form the processor has: AVX where the
// processor and the system have it (as the compiler's own feature check
// reports), else SSE2, which every x86_64 processor has.
TEST(ConversionForms, TheActiveFormIsTheWidestTheProcessorHas) {
    const SampleConversions* widest = avxConversions() ? avxConversions() : sse2Conversions();
    EXPECT_EQ(widest ? widest : &plainConversions(), &activeConversions());
#if defined(__x86_64__) || defined(__SSE2__)
    EXPECT_NE(nullptr, sse2Conversions());
#endif
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(avxConversions() != nullptr, __builtin_cpu_supports("avx") != 0);
#endif
}

}  // namespace
