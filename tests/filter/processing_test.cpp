// The processing call, buffer by buffer: the four sample layouts through a
// plug-in that changes nothing, through none at all, and through plug-ins
// that do; trailing bytes, saturation, buffers longer than the work
// buffers, and streaming start and stop switching the plug-in.
#include "filter_fixture.h"

#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace filter_testing;
using ambrelink::AdapterFilter;

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatWithBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Values that a careless conversion would change: signed zeros, the
// smallest and largest magnitudes, infinities and NaNs with payloads
// (quiet and signalling).
std::vector<float> awkwardFloats() {
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-40f, -1e-45f,
                                 std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), floatWithBits(0x7FC12345u),
                                 floatWithBits(0x7F812345u), floatWithBits(0xFFA00001u), 0.1f, -0.7f, 3.0f};
    for (int i = 0; i < 1000; ++i) values.push_back(std::sin(static_cast<float>(i) * 0.01f) * 0.9f);
    return values;
}

std::vector<int16_t> everyPcmValue() {
    std::vector<int16_t> values;
    for (int value = -32768; value <= 32767; ++value) values.push_back(static_cast<int16_t>(value));
    return values;
}

// A 16-bit mono sample after the two halving steps, for a plug-in that
// changes nothing: odd values one step toward zero.
int16_t monoRoundTrip(int16_t value) { return static_cast<int16_t>(value / 2 * 2); }

class UnchangedAudio : public ::testing::TestWithParam<const char*> {
protected:
    // "passthrough", or a catalogue path that names no library at all.
    ambrelink::PluginEntry entry() const {
        return std::string(GetParam()) == "missing" ? entryFor("/nonexistent/missing-plug-in.so")
                                                    : entryForPlugin(GetParam());
    }
};

TEST_P(UnchangedAudio, FloatStereoComesBackBitForBit) {
    ambrelink::PluginEntry catalogued = entry();
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2);
    std::vector<float> samples = awkwardFloats();
    samples.push_back(0.25f);  // an even count: whole frames
    std::vector<uint8_t> bytes = bytesOf(samples);
    EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
    std::vector<float> out = samplesOf<float>(bytes);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(bitsOf(samples[i]), bitsOf(out[i])) << i;
}

TEST_P(UnchangedAudio, FloatMonoComesBackAsTheMeanOfTwoEqualChannels) {
    ambrelink::PluginEntry catalogued = entry();
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 1);
    std::vector<float> samples;
    for (float value : awkwardFloats())
        if (!std::isnan(value)) samples.push_back(value);  // a NaN's payload need not survive arithmetic
    std::vector<uint8_t> bytes = bytesOf(samples);
    EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
    std::vector<float> out = samplesOf<float>(bytes);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(bitsOf(samples[i]), bitsOf(out[i])) << i;
}

TEST_P(UnchangedAudio, PcmStereoComesBackUnchangedOverTheWholeRange) {
    ambrelink::PluginEntry catalogued = entry();
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_PCM, 2);
    std::vector<int16_t> samples = everyPcmValue();
    std::vector<uint8_t> bytes = bytesOf(samples);
    EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
    EXPECT_EQ(samples, samplesOf<int16_t>(bytes));
}

TEST_P(UnchangedAudio, PcmMonoMovesOddValuesOneStepTowardZero) {
    ambrelink::PluginEntry catalogued = entry();
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_PCM, 1);
    std::vector<int16_t> samples = everyPcmValue();
    std::vector<uint8_t> bytes = bytesOf(samples);
    EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
    std::vector<int16_t> out = samplesOf<int16_t>(bytes);
    ASSERT_EQ(samples.size(), out.size());
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(monoRoundTrip(samples[i]), out[i]) << samples[i];
    // The named cases, spelled out.
    std::vector<int16_t> few = {3, -3, 2, -2, 1, -1, 0, 32767, -32767, -32768};
    std::vector<uint8_t> fewBytes = bytesOf(few);
    transformBytes(*filter, fewBytes);
    EXPECT_EQ((std::vector<int16_t>{2, -2, 2, -2, 0, 0, 0, 32766, -32766, -32768}), samplesOf<int16_t>(fewBytes));
}

INSTANTIATE_TEST_SUITE_P(ThroughAPassThroughAndWithNoPlugin, UnchangedAudio, ::testing::Values("passthrough", "missing"));

// The spy plug-in doubles both channels, which shows that every frame of a
// buffer went through the plug-in and that nothing past the frames did.
struct LayoutCase {
    const char* name;
    WORD formatTag;
    WORD channels;
    size_t frameBytes;
};

const LayoutCase layouts[] = {
    {"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 8},
    {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1, 4},
    {"16-bit stereo", WAVE_FORMAT_PCM, 2, 4},
    {"16-bit mono", WAVE_FORMAT_PCM, 1, 2},
};

// Fills frames of the layout with small values, so that doubling them stays
// exact and in range; returns the doubled samples expected back.
std::vector<uint8_t> smallSignal(const LayoutCase& layout, size_t frames, std::vector<uint8_t>* doubled) {
    const size_t samples = frames * layout.channels;
    if (layout.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        std::vector<float> values(samples), twice(samples);
        for (size_t i = 0; i < samples; ++i) {
            values[i] = static_cast<float>(static_cast<int>(i % 2001) - 1000) / 4096.0f;
            twice[i] = 2.0f * values[i];
        }
        *doubled = bytesOf(twice);
        return bytesOf(values);
    }
    std::vector<int16_t> values(samples), twice(samples);
    for (size_t i = 0; i < samples; ++i) {
        values[i] = static_cast<int16_t>(static_cast<int>(i % 2001) * 2 - 2000);  // even, so mono stays exact
        twice[i] = static_cast<int16_t>(2 * values[i]);
    }
    *doubled = bytesOf(twice);
    return bytesOf(values);
}

class SpyPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(spy.ready());
        spy.reset();
    }
    SpyLog spy;
    ambrelink::PluginEntry catalogued = entryForPlugin("spy");
};

TEST_F(SpyPlugin, BytesAfterTheLastWholeFrameAreLeftAlone) {
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    for (const LayoutCase& layout : layouts) {
        for (size_t extra = 1; extra < layout.frameBytes; ++extra) {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(extra) + " trailing bytes");
            useFormat(*filter, layout.formatTag, layout.channels);
            std::vector<uint8_t> expected;
            std::vector<uint8_t> bytes = smallSignal(layout, 37, &expected);
            for (size_t i = 0; i < extra; ++i) {
                bytes.push_back(static_cast<uint8_t>(0xA5 + i));
                expected.push_back(static_cast<uint8_t>(0xA5 + i));
            }
            spy.clearLog();
            EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
            EXPECT_EQ(expected, bytes);
            EXPECT_EQ(std::vector<std::string>{"processReplacing 37"}, spy.linesStartingWith("process"));
        }
    }
}

// Outside streaming, or when a sample is larger than its allocator said,
// the work buffers hold workBufferFrames: longer buffers go through in
// pieces, equal ones where a piece count close to the least divides the
// buffer, so that the plug-in's block size stays put.
TEST_F(SpyPlugin, BuffersLongerThanTheWorkBuffersGoThroughInEqualPieces) {
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    struct PieceCase {
        size_t frames;
        std::vector<std::string> calls;
    };
    const PieceCase cases[] = {
        {2 * ambrelink::workBufferFrames + 7232,  // 40000: four of 10000 rather than three uneven ones
         {"processReplacing 10000", "processReplacing 10000", "processReplacing 10000", "processReplacing 10000"}},
        {40009,  // a prime: only the last piece is shorter
         {"processReplacing 13337", "processReplacing 13337", "processReplacing 13335"}},
    };
    for (const PieceCase& test : cases) {
        for (const LayoutCase& layout : layouts) {
            SCOPED_TRACE(layout.name + std::string(", ") + std::to_string(test.frames) + " frames");
            useFormat(*filter, layout.formatTag, layout.channels);
            std::vector<uint8_t> expected;
            std::vector<uint8_t> bytes = smallSignal(layout, test.frames, &expected);
            spy.clearLog();
            EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
            EXPECT_TRUE(expected == bytes);
            EXPECT_EQ(test.calls, spy.linesStartingWith("process"));
        }
    }
}

TEST_F(SpyPlugin, ScaledPcmResultsSaturateInsteadOfWrapping) {
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_PCM, 2);
    std::vector<int16_t> stereo = {20000, -20000, 16383, -16384, 16384, -16385, 32767, -32768};
    std::vector<uint8_t> bytes = bytesOf(stereo);
    transformBytes(*filter, bytes);
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, 32766, -32768, 32767, -32768, 32767, -32768}),
              samplesOf<int16_t>(bytes));

    useFormat(*filter, WAVE_FORMAT_PCM, 1);
    std::vector<int16_t> mono = {20000, -20000, 16383, -16384, 16384, -16385};
    bytes = bytesOf(mono);
    transformBytes(*filter, bytes);
    EXPECT_EQ((std::vector<int16_t>{32767, -32768, 32766, -32768, 32767, -32768}), samplesOf<int16_t>(bytes));
}

TEST_F(SpyPlugin, StreamingStartAndStopSwitchThePluginOnAndOff) {
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    spy.clearLog();
    EXPECT_EQ(S_OK, filter->StartStreaming());
    EXPECT_EQ(std::vector<std::string>{"request 12 0 1 null 0"}, spy.lines());
    spy.clearLog();
    EXPECT_EQ(S_OK, filter->StopStreaming());
    EXPECT_EQ(std::vector<std::string>{"request 12 0 0 null 0"}, spy.lines());
}

TEST_F(SpyPlugin, EveryBufferCarriesAnEmptyEventList) {
    MadeFilter filter(catalogued);
    ASSERT_TRUE(filter.made());
    for (const LayoutCase& layout : layouts) {
        SCOPED_TRACE(layout.name);
        useFormat(*filter, layout.formatTag, layout.channels);
        filter->instrument.eventList()->numEvents = 3;  // left over from elsewhere
        std::vector<uint8_t> expected;
        std::vector<uint8_t> bytes = smallSignal(layout, 64, &expected);
        spy.clearLog();
        transformBytes(*filter, bytes);
        EXPECT_EQ(0, filter->instrument.eventList()->numEvents);
        EXPECT_TRUE(spy.linesStartingWith("events").empty());
    }
}

// The gain plug-in: parameter 0 is the gain (-24 dB at 0.0 to +12 dB at
// 1.0), parameter 1 the pan (0.0 left, 0.5 centre, 1.0 right).
class GainPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(filter.made());
        ASSERT_TRUE(filter->host->isLoaded());
        ASSERT_EQ(2, filter->host->getNumParams());
    }
    void set(float gain, float pan) {
        filter->host->setParameter(0, gain);
        filter->host->setParameter(1, pan);
    }
    ambrelink::PluginEntry catalogued = entryForPlugin("gain");
    MadeFilter filter{catalogued};
};

TEST_F(GainPlugin, QuietensPcmByTheGainItIsSetTo) {
    set(0.0f, 0.5f);  // -24 dB on both channels
    useFormat(*filter, WAVE_FORMAT_PCM, 2);
    std::vector<int16_t> samples = {16384, -16384, 32767, -32768, 1000, 0};
    std::vector<uint8_t> bytes = bytesOf(samples);
    transformBytes(*filter, bytes);
    std::vector<int16_t> out = samplesOf<int16_t>(bytes);
    const double level = std::pow(10.0, -24.0 / 20.0);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(std::trunc(samples[i] * level), out[i], 1.0) << samples[i];
}

TEST_F(GainPlugin, LoudPcmSaturatesInBothMonoSteps) {
    set(1.0f, 0.5f);  // +12 dB: the first halving step already leaves the range
    useFormat(*filter, WAVE_FORMAT_PCM, 1);
    std::vector<int16_t> samples = {20000, -20000, 100};
    std::vector<uint8_t> bytes = bytesOf(samples);
    transformBytes(*filter, bytes);
    std::vector<int16_t> out = samplesOf<int16_t>(bytes);
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(-32768, out[1]);
    EXPECT_NEAR(100 * std::pow(10.0, 12.0 / 20.0), out[2], 2.0);
}

TEST_F(GainPlugin, FloatMonoIsTheMeanOfWhatThePluginMadeOfBothChannels) {
    set(24.0f / 36.0f, 0.25f);  // about unity; the right channel at half the left
    std::vector<float> mono;
    for (int i = 0; i < 257; ++i) mono.push_back(std::cos(static_cast<float>(i) * 0.37f) * 0.8f + 1e-7f * i);

    // What the plug-in makes of two equal channels, read through float stereo.
    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2);
    std::vector<float> stereo;
    for (float value : mono) {
        stereo.push_back(value);
        stereo.push_back(value);
    }
    std::vector<uint8_t> stereoBytes = bytesOf(stereo);
    transformBytes(*filter, stereoBytes);
    std::vector<float> channels = samplesOf<float>(stereoBytes);

    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 1);
    std::vector<uint8_t> monoBytes = bytesOf(mono);
    transformBytes(*filter, monoBytes);
    std::vector<float> out = samplesOf<float>(monoBytes);
    for (size_t i = 0; i < mono.size(); ++i) {
        const float left = channels[2 * i];
        const float right = channels[2 * i + 1];
        ASSERT_NE(bitsOf(left), bitsOf(right));
        const float mean = static_cast<float>((static_cast<double>(left) + static_cast<double>(right)) * 0.5);
        ASSERT_EQ(bitsOf(mean), bitsOf(out[i])) << i;
    }
}

}  // namespace
