// The channel conversions on their own, in each form the processor can run
// (plain loops, SSE2, AVX), for every sample type and 1 to 8 channels,
// against the rules written out here: host samples of every bit pattern
// come back bit for bit through planes the plug-in leaves alone; values go
// in as the rules say; plug-in output of every kind (beyond full scale,
// infinite, NaN) comes back truncated and saturated; any frame count (the
// vector forms take four frames a step and blocks of 64), host bytes at odd
// addresses, and nothing written past the frames.
#include "filter/channel_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace ambrelink;

const SampleType allTypes[] = {SampleType::pcm16,   SampleType::pcm24,   SampleType::pcm24in32,
                               SampleType::pcm32,   SampleType::float32, SampleType::float64};
const int32_t frameCounts[] = {0, 1, 3, 4, 5, 7, 8, 9, 17, 63, 64, 65, 130};

const char* typeName(SampleType type) {
    switch (type) {
    case SampleType::pcm16: return "pcm16";
    case SampleType::pcm24: return "pcm24";
    case SampleType::pcm24in32: return "pcm24in32";
    case SampleType::pcm32: return "pcm32";
    case SampleType::float32: return "float32";
    case SampleType::float64: return "float64";
    }
    return "?";
}

std::vector<const ChannelConversions*> availableForms() {
    std::vector<const ChannelConversions*> forms = {&plainChannelConversions()};
    if (sse2ChannelConversions()) forms.push_back(sse2ChannelConversions());
    if (avxChannelConversions()) forms.push_back(avxChannelConversions());
    return forms;
}

float floatOfBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Rounded to single precision through memory, so that the x87 unit of a
// 32-bit build rounds here too.
float singleOf(double value) {
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

int64_t signedSample(SampleType type, const uint8_t* at) {
    switch (type) {
    case SampleType::pcm16: { int16_t v; std::memcpy(&v, at, 2); return v; }
    case SampleType::pcm24: {
        int32_t v = at[0] | (at[1] << 8) | (at[2] << 16);
        return v >= (1 << 23) ? v - (1 << 24) : v;
    }
    default: { int32_t v; std::memcpy(&v, at, 4); return v; }
    }
}

// What a host sample goes into the plug-in as, as bits (a float returned by
// value would pass through the x87 unit of a 32-bit build, which quiets a
// signalling NaN).
uint32_t expectedIn(SampleType type, const uint8_t* at);

float expectedValueIn(SampleType type, const uint8_t* at) {
    switch (type) {
    case SampleType::pcm16: return singleOf(signedSample(type, at) / 32768.0);
    case SampleType::pcm24: return singleOf(signedSample(type, at) / 8388608.0);
    case SampleType::pcm24in32: return singleOf((signedSample(type, at) & ~int64_t(0xFF)) / 2147483648.0);
    case SampleType::pcm32: return singleOf(static_cast<double>(signedSample(type, at))) * (1.0f / 2147483648.0f);
    case SampleType::float64: { double v; std::memcpy(&v, at, 8); return singleOf(v); }
    default: return 0.0f;
    }
}

uint32_t expectedIn(SampleType type, const uint8_t* at) {
    if (type == SampleType::float32) {
        uint32_t bits;
        std::memcpy(&bits, at, 4);
        return bits;
    }
    return bitsOf(expectedValueIn(type, at));
}

// The plug-in's value back in the host's type, over the host's own sample
// at `at`.
void expectedOut(SampleType type, uint8_t* at, const float& value) {
    const auto truncated = [&](double scale, double low, double high) -> int64_t {
        if (std::isnan(value)) return 0;
        const double scaled = std::trunc(static_cast<double>(value) * scale);
        return scaled > high ? static_cast<int64_t>(high) : scaled < low ? static_cast<int64_t>(low)
                                                                           : static_cast<int64_t>(scaled);
    };
    uint32_t valueBits;
    std::memcpy(&valueBits, &value, 4);
    const bool unchanged = expectedIn(type, at) == valueBits;
    switch (type) {
    case SampleType::pcm16: {
        const int16_t v = static_cast<int16_t>(truncated(32768.0, -32768.0, 32767.0));
        std::memcpy(at, &v, 2);
        break;
    }
    case SampleType::pcm24: {
        const int64_t v = truncated(8388608.0, -8388608.0, 8388607.0);
        for (int b = 0; b < 3; ++b) at[b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
        break;
    }
    case SampleType::pcm24in32: {
        if (unchanged) break;
        const uint32_t v = static_cast<uint32_t>(truncated(8388608.0, -8388608.0, 8388607.0)) << 8;
        std::memcpy(at, &v, 4);
        break;
    }
    case SampleType::pcm32: {
        if (unchanged) break;
        const int32_t v = static_cast<int32_t>(truncated(2147483648.0, -2147483648.0, 2147483647.0));
        std::memcpy(at, &v, 4);
        break;
    }
    case SampleType::float32: std::memcpy(at, &value, 4); break;
    case SampleType::float64: {
        if (unchanged) break;
        const double v = value;
        std::memcpy(at, &v, 8);
        break;
    }
    }
}

// Host bytes of every kind for the type: random patterns, and the extremes
// (full-scale integers, NaNs with payloads, signalling ones, denormals).
std::vector<uint8_t> hostSamples(SampleType type, size_t samples, unsigned seed) {
    const size_t bytes = static_cast<size_t>(sampleBytes(type));
    std::vector<uint8_t> out(samples * bytes);
    std::mt19937 random(seed);
    for (uint8_t& byte : out) byte = static_cast<uint8_t>(random());
    const uint64_t extremes64[] = {0x7FF0000000000001ull, 0xFFF8000000000123ull, 0x0000000000000001ull,
                                   0x8000000000000000ull, 0x47EFFFFFE0000000ull, 0x36A0000000000000ull,
                                   0x3FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull};
    const uint32_t extremes32[] = {0x7FFFFFFFu, 0x80000000u, 0x7F800001u, 0xFFC12345u, 0x00000001u,
                                   0x7FFFFF80u, 0xFFFFFFFFu, 0x00000080u};
    for (size_t i = 0; i < samples; i += 5) {
        uint8_t* const at = &out[i * bytes];
        if (bytes == 8) std::memcpy(at, &extremes64[i / 5 % 8], 8);
        else if (bytes == 4) std::memcpy(at, &extremes32[i / 5 % 8], 4);
        else std::memcpy(at, &extremes32[i / 5 % 8], bytes);
    }
    return out;
}

// Plug-in output of every kind.
std::vector<float> pluginValues(size_t count, unsigned seed) {
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.99999994f, -0.99999994f, 1.5f, -1.5f, 1e30f, -1e30f,
                              3.0517578e-05f, -1.1920929e-07f, 1e-20f, -1e-42f, 4.656613e-10f, -4.656613e-10f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), floatOfBits(0x7F812345u),
                              floatOfBits(0xFFC00001u), 0.5f, -0.5f, 1.0000001f};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> wide(-1.2f, 1.2f);
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = i % 3 == 0 ? specials[(i / 3) % (sizeof specials / sizeof specials[0])] : wide(random);
    return values;
}

// Work buffers of one frame more than the frames, the extra one a sentinel.
struct Planes {
    Planes(int32_t channels, int32_t count) : storage(channels, std::vector<float>(count + 1, 7.0f)) {
        for (auto& plane : storage) pointers.push_back(plane.data());
    }
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

class ChannelConversionsTest : public ::testing::TestWithParam<std::tuple<const ChannelConversions*, SampleType>> {
protected:
    const ChannelConversions& form() const { return *std::get<0>(GetParam()); }
    SampleType type() const { return std::get<1>(GetParam()); }
    size_t bytes() const { return static_cast<size_t>(sampleBytes(type())); }
    ChannelConversions::Split split() const { return form().split[static_cast<int>(type())]; }
    ChannelConversions::Merge merge() const { return form().merge[static_cast<int>(type())]; }
};

TEST_P(ChannelConversionsTest, SamplesComeBackBitForBitThroughPlanesLeftAlone) {
    for (int32_t channels = 1; channels <= maxStreamChannels; ++channels) {
        for (int32_t count : frameCounts) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(count) + " frames");
            const size_t samples = static_cast<size_t>(channels) * count;
            const std::vector<uint8_t> original = hostSamples(type(), samples, channels * 1000 + count);
            // One byte into the buffer, so that no sample is aligned.
            std::vector<uint8_t> host(original.size() + 2, 0xEE);
            if (!original.empty()) std::memcpy(&host[1], original.data(), original.size());
            Planes planes(channels, count);
            split()(&host[1], planes.pointers.data(), channels, count);
            for (int32_t c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t expected = expectedIn(type(), &original[(static_cast<size_t>(i) * channels + c) * bytes()]);
                    uint32_t got;
                    std::memcpy(&got, &planes.storage[c][i], 4);
                    ASSERT_EQ(expected, got) << "channel " << c << " frame " << i;
                }
                ASSERT_EQ(7.0f, planes.storage[c][count]) << "nothing past the frames is written";
            }
            merge()(&host[1], planes.pointers.data(), channels, count);
            ASSERT_TRUE(std::equal(original.begin(), original.end(), host.begin() + 1));
            EXPECT_EQ(0xEE, host.front());
            EXPECT_EQ(0xEE, host.back());
        }
    }
}

TEST_P(ChannelConversionsTest, PluginOutputComesBackByTheRules) {
    for (int32_t channels = 1; channels <= maxStreamChannels; ++channels) {
        for (int32_t count : frameCounts) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(count) + " frames");
            const size_t samples = static_cast<size_t>(channels) * count;
            const std::vector<uint8_t> original = hostSamples(type(), samples, 77 + count);
            Planes planes(channels, count);
            // The plug-in's values, with some frames left exactly as they went in.
            split()(original.data(), planes.pointers.data(), channels, count);
            const std::vector<float> values = pluginValues(samples, channels * 31 + count);
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < count; ++i)
                    if ((i + c) % 4 != 1) planes.storage[c][i] = values[static_cast<size_t>(i) * channels + c];

            std::vector<uint8_t> expected = original;
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < count; ++i)
                    expectedOut(type(), &expected[(static_cast<size_t>(i) * channels + c) * bytes()], planes.storage[c][i]);

            std::vector<uint8_t> host(original.size() + 2, 0xEE);
            if (!original.empty()) std::memcpy(&host[1], original.data(), original.size());
            merge()(&host[1], planes.pointers.data(), channels, count);
            for (size_t b = 0; b < expected.size(); ++b)
                ASSERT_EQ(expected[b], host[1 + b]) << "sample " << b / bytes() << " (channel " << b / bytes() % channels << ")";
            EXPECT_EQ(0xEE, host.front());
            EXPECT_EQ(0xEE, host.back());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FormsAndTypes, ChannelConversionsTest,
                         ::testing::Combine(::testing::ValuesIn(availableForms()), ::testing::ValuesIn(allTypes)),
                         [](const ::testing::TestParamInfo<ChannelConversionsTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param)->name) + "_" + typeName(std::get<1>(info.param));
                         });

// The saturation points, spelled out for the integer types.
TEST(ChannelConversionLimits, FullScaleAndBeyondSaturate) {
    struct Case {
        SampleType type;
        float value;
        int64_t expected;
    };
    const Case cases[] = {
        {SampleType::pcm24, 1.0f, 8388607},           {SampleType::pcm24, -1.0f, -8388608},
        {SampleType::pcm24, -1.5f, -8388608},         {SampleType::pcm24, 0.5f, 4194304},
        {SampleType::pcm24, -1.5f / 8388608.0f, -1},  {SampleType::pcm24, std::nanf(""), 0},
        {SampleType::pcm32, 1.0f, 2147483647},        {SampleType::pcm32, 1e30f, 2147483647},
        {SampleType::pcm32, -1.0f, -2147483647 - 1},  {SampleType::pcm32, -1e30f, -2147483647 - 1},
        {SampleType::pcm32, 0.99999994f, 2147483520}, {SampleType::pcm32, std::nanf(""), 0},
        {SampleType::pcm24in32, 1.0f, 0x7FFFFF00},    {SampleType::pcm24in32, -1.0f, -2147483647 - 1},
        {SampleType::pcm16, 1.0f, 32767},             {SampleType::pcm16, -2.0f, -32768},
    };
    for (const ChannelConversions* form : availableForms()) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(form->name) + " " + typeName(test.type) + " " + std::to_string(test.value));
            // Nine frames, so that the vector forms' steps take the value too.
            const int32_t count = 9;
            std::vector<float> plane(count, test.value);
            float* planes[1] = {plane.data()};
            std::vector<uint8_t> host(static_cast<size_t>(count) * sampleBytes(test.type), 0);
            form->merge[static_cast<int>(test.type)](host.data(), planes, 1, count);
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(test.expected, signedSample(test.type, &host[static_cast<size_t>(i) * sampleBytes(test.type)]));
        }
    }
}

// Every vector form gives the plain form's bytes and planes for the same
// input, NaN payloads included.
TEST(ChannelConversionForms, AgreeBitForBit) {
    const ChannelConversions& plain = plainChannelConversions();
    for (const ChannelConversions* form : {sse2ChannelConversions(), avxChannelConversions()}) {
        if (!form) continue;
        for (SampleType type : allTypes) {
            for (int32_t channels = 1; channels <= maxStreamChannels; ++channels) {
                SCOPED_TRACE(std::string(form->name) + " " + typeName(type) + " " + std::to_string(channels));
                const int32_t count = 203;
                const size_t samples = static_cast<size_t>(channels) * count;
                const std::vector<uint8_t> host = hostSamples(type, samples, 5 + channels);
                Planes fromPlain(channels, count), fromVector(channels, count);
                plain.split[static_cast<int>(type)](host.data(), fromPlain.pointers.data(), channels, count);
                form->split[static_cast<int>(type)](host.data(), fromVector.pointers.data(), channels, count);
                for (int32_t c = 0; c < channels; ++c)
                    ASSERT_EQ(0, std::memcmp(fromPlain.storage[c].data(), fromVector.storage[c].data(), (count + 1) * 4u));

                const std::vector<float> values = pluginValues(samples, 11 + channels);
                for (int32_t c = 0; c < channels; ++c)
                    for (int32_t i = 0; i < count; ++i)
                        if (i % 5 != 2) fromPlain.storage[c][i] = values[static_cast<size_t>(i) * channels + c];
                std::vector<uint8_t> plainBytes = host, vectorBytes = host;
                plain.merge[static_cast<int>(type)](plainBytes.data(), fromPlain.pointers.data(), channels, count);
                form->merge[static_cast<int>(type)](vectorBytes.data(), fromPlain.pointers.data(), channels, count);
                ASSERT_EQ(plainBytes, vectorBytes);
            }
        }
    }
}

TEST(ChannelConversionForms, DoublePlanesTakeTheSamplesUnchanged) {
    for (const ChannelConversions* form : availableForms()) {
        for (int32_t channels = 1; channels <= maxStreamChannels; ++channels) {
            const int32_t count = 37;
            const std::vector<uint8_t> host = hostSamples(SampleType::float64, static_cast<size_t>(channels) * count, 3);
            std::vector<std::vector<double>> storage(channels, std::vector<double>(count));
            std::vector<double*> planes;
            for (auto& plane : storage) planes.push_back(plane.data());
            form->splitDoubles(host.data(), planes.data(), channels, count);
            for (int32_t c = 0; c < channels; ++c)
                ASSERT_EQ(0, std::memcmp(&storage[c][5], &host[(5 * static_cast<size_t>(channels) + c) * 8], 8));
            std::vector<uint8_t> back(host.size(), 0);
            form->mergeDoubles(back.data(), planes.data(), channels, count);
            ASSERT_EQ(host, back) << form->name << " " << channels;
        }
    }
}

TEST(ChannelConversionForms, TheActiveFormIsTheWidestTheProcessorHas) {
    const ChannelConversions* widest = avxChannelConversions() ? avxChannelConversions() : sse2ChannelConversions();
    EXPECT_EQ(widest ? widest : &plainChannelConversions(), &activeChannelConversions());
}

}  // namespace
