// Which stream channel meets which of the plug-in's inputs and outputs:
// mono, stereo, 5.1 and 7.1 streams through plug-ins of 1, 2, 6 and 8
// channels and a two-in, six-out one, each as the table below says; the
// formats beyond 16-bit and float through a plug-in that changes nothing,
// bit for bit in every channel count; 64-bit float through a plug-in's
// double-precision processing where it has one; and an instrument's
// channels beyond its outputs silent.
#include "filter_fixture.h"

#include "vsthost/vst_host.h"

#include "compat/media_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using namespace filter_testing;

// The mixer plug-ins: output k is half of input k mod I, plus an eighth of
// the sum of all inputs, plus (k + 1) / 1024.
template <typename Sample> Sample mixerOutput(const std::vector<Sample>& heard, int32_t k) {
    Sample sum = 0;
    for (Sample value : heard) sum += value;
    const Sample own = heard.empty() ? Sample(0) : heard[k % heard.size()];
    return Sample(0.5) * own + Sample(0.125) * sum + Sample(k + 1) / Sample(1024);
}

// A sample of channel c at frame i: exact in single precision, and so is
// everything the mixer does with it.
float streamValue(int32_t c, int32_t i) { return static_cast<float>(c + 1) / 8.0f + static_cast<float>(i % 16) / 256.0f; }

struct MappingCase {
    int channels;
    const char* plugin;
    // What each of the plug-in's inputs hears: a stream channel, or - for silence.
    const char* inputs;
    // What each stream channel becomes: its plug-in output ("o3"), itself
    // ("="), or the mean of outputs 0 and 1 ("mean").
    const char* result;
};

const MappingCase mappingTable[] = {
    {1, "mixer_1_1", "0", "o0"},
    {1, "mixer_2_2", "00", "mean"},
    {1, "mixer_6_6", "00----", "mean"},
    {1, "mixer_8_8", "00------", "mean"},
    {1, "mixer_2_6", "00", "mean"},
    {2, "mixer_1_1", "0", "o0 ="},
    {2, "mixer_2_2", "01", "o0 o1"},
    {2, "mixer_6_6", "01----", "o0 o1"},
    {2, "mixer_8_8", "01------", "o0 o1"},
    {2, "mixer_2_6", "01", "o0 o1"},
    {6, "mixer_1_1", "0", "o0 = = = = ="},
    {6, "mixer_2_2", "01", "o0 o1 = = = ="},
    {6, "mixer_6_6", "012345", "o0 o1 o2 o3 o4 o5"},
    {6, "mixer_8_8", "012345--", "o0 o1 o2 o3 o4 o5"},
    {6, "mixer_2_6", "01", "o0 o1 o2 o3 o4 o5"},
    {6, "mixer_6_2", "012345", "o0 o1 = = = ="},
    {8, "mixer_1_1", "0", "o0 = = = = = = ="},
    {8, "mixer_2_2", "01", "o0 o1 = = = = = ="},
    {8, "mixer_6_6", "012345", "o0 o1 o2 o3 o4 o5 = ="},
    {8, "mixer_8_8", "01234567", "o0 o1 o2 o3 o4 o5 o6 o7"},
    {8, "mixer_2_6", "01", "o0 o1 o2 o3 o4 o5 = ="},
};

std::vector<std::string> tokens(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string token; in >> token;) out.push_back(token);
    return out;
}

CMediaType floatStream(int channels) {
    const DWORD masks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    return test_graph::extensibleAudioType(WAVE_FORMAT_IEEE_FLOAT, static_cast<WORD>(channels), 48000, 32, 32,
                                           masks[channels]);
}

TEST(ChannelMapping, StreamsMeetThePluginsChannelsAsTheTableSays) {
    const int32_t frames = 64;
    for (const MappingCase& test : mappingTable) {
        SCOPED_TRACE(std::to_string(test.channels) + " channels through " + test.plugin);
        ambrelink::PluginEntry entry = entryForPlugin(test.plugin);
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        ASSERT_TRUE(filter->host->isLoaded());
        CMediaType type = floatStream(test.channels);
        ASSERT_EQ(S_OK, filter->CheckInputType(&type));
        ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
        const std::vector<std::string> result = tokens(test.result);
        ASSERT_EQ(static_cast<size_t>(test.channels), result.size());

        // Two buffers: what the plug-in left in its extra channels after the
        // first must not reach its inputs in the second.
        for (int buffer = 0; buffer < 2; ++buffer) {
            std::vector<float> in(static_cast<size_t>(frames) * test.channels);
            for (int32_t i = 0; i < frames; ++i)
                for (int c = 0; c < test.channels; ++c) in[i * test.channels + c] = streamValue(c, i + buffer);
            std::vector<uint8_t> bytes = bytesOf(in);
            ASSERT_EQ(S_OK, transformBytes(*filter, bytes));
            const std::vector<float> out = samplesOf<float>(bytes);

            for (int32_t i = 0; i < frames; ++i) {
                std::vector<float> heard;
                for (const char* p = test.inputs; *p; ++p) heard.push_back(*p == '-' ? 0.0f : in[i * test.channels + (*p - '0')]);
                for (int c = 0; c < test.channels; ++c) {
                    const std::string& source = result[c];
                    float expected = in[i * test.channels + c];
                    if (source == "mean")
                        expected = (mixerOutput(heard, 0) + mixerOutput(heard, 1)) / 2.0f;
                    else if (source[0] == 'o')
                        expected = mixerOutput(heard, source[1] - '0');
                    ASSERT_EQ(expected, out[i * test.channels + c]) << "channel " << c << " (" << source << "), frame " << i;
                }
            }
        }
    }
}

// The rest through a plug-in that changes nothing, as 24-bit samples: the
// front pair of a 7.1 stream is the plug-in's, the other six are untouched.
TEST(ChannelMapping, ChannelsAStereoPluginDoesNotHavePassThroughBitForBit) {
    ambrelink::PluginEntry entry = entryForPlugin("mixer_2_2");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    CMediaType type = test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 8, 48000, 24, 24, 0x63F);
    ASSERT_EQ(S_OK, filter->CheckInputType(&type));
    ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
    const int32_t frames = 301;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 8 * 3);
    std::mt19937 random(8);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // The front pair with its low byte clear, so that the mixer's sums stay
    // exact in single precision.
    for (int32_t i = 0; i < frames; ++i) bytes[i * 24u] = bytes[i * 24u + 3] = 0;
    const std::vector<uint8_t> original = bytes;
    ASSERT_EQ(S_OK, transformBytes(*filter, bytes));
    const auto sample = [](const std::vector<uint8_t>& from, size_t index) {
        const int32_t raised = (from[3 * index] << 8) | (from[3 * index + 1] << 16) | (from[3 * index + 2] << 24);
        return raised >> 8;
    };
    for (int32_t i = 0; i < frames; ++i) {
        for (int c = 2; c < 8; ++c) {
            const size_t at = (static_cast<size_t>(i) * 8 + c) * 3;
            ASSERT_TRUE(std::equal(&original[at], &original[at] + 3, &bytes[at])) << "channel " << c << " frame " << i;
        }
        // The front pair: the mixer's rule on the 24-bit values, back in 24 bits.
        const std::vector<float> heard = {sample(original, i * 8u) / 8388608.0f, sample(original, i * 8u + 1) / 8388608.0f};
        for (int c = 0; c < 2; ++c) {
            const double scaled = std::trunc(static_cast<double>(mixerOutput(heard, c)) * 8388608.0);
            const int32_t expected = static_cast<int32_t>(std::min(8388607.0, std::max(-8388608.0, scaled)));
            ASSERT_EQ(expected, sample(bytes, i * 8u + c)) << "channel " << c << " frame " << i;
        }
    }
}

struct PassCase {
    const char* name;
    CMediaType type;
    int bytesPerSample;
};

// Every type the filter takes, in every channel count, through a plug-in
// that changes nothing: the bytes come back as they went (16-bit mono in a
// plain format keeps the two halving steps it always had, tested with the
// processing call).
TEST(ChannelMapping, EveryFormatAndChannelCountComesBackBitForBitThroughAPassThrough) {
    for (const char* plugin : {"passthrough", "no plug-in"}) {
        ambrelink::PluginEntry entry =
            std::string(plugin) == "passthrough" ? entryForPlugin(plugin) : entryFor("/nonexistent/plug-in.so");
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        for (WORD channels = 1; channels <= 8; ++channels) {
            std::vector<PassCase> cases = {
                {"24-bit", test_graph::audioType(WAVE_FORMAT_PCM, channels, 48000, 24), 3},
                {"32-bit", test_graph::audioType(WAVE_FORMAT_PCM, channels, 48000, 32), 4},
                {"64-bit float", test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, channels, 48000, 64), 8},
                {"extensible 16-bit", test_graph::extensibleAudioType(WAVE_FORMAT_PCM, channels, 48000, 16), 2},
                {"extensible 24 in 32", test_graph::extensibleAudioType(WAVE_FORMAT_PCM, channels, 48000, 32, 24), 4},
                {"extensible float", test_graph::extensibleAudioType(WAVE_FORMAT_IEEE_FLOAT, channels, 48000, 32), 4},
            };
            if (channels > 2) {
                cases.push_back({"16-bit", test_graph::audioType(WAVE_FORMAT_PCM, channels, 48000, 16), 2});
                cases.push_back({"float", test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, channels, 48000, 32), 4});
            }
            for (const PassCase& test : cases) {
                SCOPED_TRACE(std::string(plugin) + ": " + test.name + ", " + std::to_string(channels) + " channels");
                ASSERT_EQ(S_OK, filter->CheckInputType(&test.type));
                ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &test.type));
                // Every bit pattern, NaNs and full-scale integers among them,
                // and a partial frame at the end that stays as it is.
                std::vector<uint8_t> bytes(static_cast<size_t>(257) * channels * test.bytesPerSample + 1);
                std::mt19937 random(channels * 100 + test.bytesPerSample);
                for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
                if (channels == 1 && test.bytesPerSample == 4 && std::string(test.name) == "extensible float") {
                    // Mono comes back as the mean of the plug-in's two
                    // channels, whose arithmetic quiets a signalling NaN.
                    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
                        if ((bytes[i + 3] & 0x7F) == 0x7F && (bytes[i + 2] & 0x80)) bytes[i + 2] |= 0x40;
                }
                const std::vector<uint8_t> original = bytes;
                ASSERT_EQ(S_OK, transformBytes(*filter, bytes));
                ASSERT_EQ(original, bytes);
            }
        }
    }
}

// 64-bit float through the plug-in's own double-precision processing where
// it has it (the 8-channel mixer), else through single precision: values a
// float cannot hold show which way they went.
TEST(ChannelMapping, DoublesGoThroughThePluginsDoublePrecisionWhereItHasIt) {
    for (const char* plugin : {"mixer_8_8", "mixer_6_6"}) {
        SCOPED_TRACE(plugin);
        const bool inDoubles = std::string(plugin) == "mixer_8_8";
        ambrelink::PluginEntry entry = entryForPlugin(plugin);
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        EXPECT_EQ(inDoubles, filter->host->processesDoubles());
        CMediaType type = test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 8, 96000, 64);
        ASSERT_EQ(S_OK, filter->CheckInputType(&type));
        ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
        const int32_t frames = 100;
        // Thirty bits: exact in double, with everything the mixer does with
        // them, but not in single precision.
        std::vector<double> in(static_cast<size_t>(frames) * 8);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i % 8 + 1) / 8.0 + std::ldexp(double(i), -30);
        std::vector<uint8_t> bytes = bytesOf(in);
        ASSERT_EQ(S_OK, transformBytes(*filter, bytes));
        const std::vector<double> out = samplesOf<double>(bytes);
        for (int32_t i = 0; i < frames; ++i) {
            std::vector<double> heardDoubles;
            std::vector<float> heardFloats;
            for (int c = 0; c < (inDoubles ? 8 : 6); ++c) {
                heardDoubles.push_back(in[i * 8 + c]);
                heardFloats.push_back(static_cast<float>(in[i * 8 + c]));
            }
            for (int c = 0; c < 8; ++c) {
                const double value = out[i * 8 + c];
                if (inDoubles) {
                    ASSERT_EQ(mixerOutput(heardDoubles, c), value) << "channel " << c << " frame " << i;
                } else if (c < 6) {
                    // Single precision: near the float result, and not the double one.
                    const std::vector<double> exact(heardDoubles.begin(), heardDoubles.begin() + 6);
                    ASSERT_NEAR(mixerOutput(heardFloats, c), value, 1e-6) << "channel " << c << " frame " << i;
                    ASSERT_EQ(static_cast<double>(static_cast<float>(value)), value);
                    if (i > 0) {
                        ASSERT_NE(mixerOutput(exact, c), value);
                    }
                } else {
                    ASSERT_EQ(in[i * 8 + c], value) << "the 6-channel plug-in leaves channel " << c << " alone";
                }
            }
        }
    }
}

// An instrument is the only source of its sound: stream channels beyond
// its outputs are silent, whatever the host's buffer held.
TEST(ChannelMapping, AnInstrumentsChannelsBeyondItsOutputsAreSilent) {
    ambrelink::PluginEntry entry = entryForPlugin("mixer_2_2", true);
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    CMediaType type = test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 6, 48000, 24, 24, 0x3F);
    ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
    const int32_t frames = 40;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 6 * 3, 0x40);
    ASSERT_EQ(S_OK, transformBytes(*filter, bytes));
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 2; c < 6; ++c)
            for (int b = 0; b < 3; ++b) ASSERT_EQ(0, bytes[(static_cast<size_t>(i) * 6 + c) * 3 + b]) << c;
    // The two it has are its own.
    EXPECT_NE(0x40, bytes[0]);
}

// Scheduled parameter changes reach the plug-in in the new formats too: a
// change at 0.25 s in a 24-bit 5.1 stream at 8000 Hz, buffers of 0.1 s,
// comes before the third buffer.
TEST(ChannelMapping, AutomationReachesThePluginInEveryFormatBeyond16Bits) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    for (WORD bits : {WORD(24), WORD(32), WORD(64)}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit");
        spy.reset("askinentry=0 params=2");
        ambrelink::PluginEntry entry = entryForPlugin("spy");
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        CMediaType type = test_graph::extensibleAudioType(bits == 64 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, 6,
                                                          8000, bits, bits, 0x3F);
        ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
        IMediaParams* parameters = nullptr;
        ASSERT_EQ(S_OK, filter.base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
        MP_ENVELOPE_SEGMENT segment{};
        segment.rtEnd = 2500000;
        segment.valEnd = 0.5f;
        segment.iCurve = MP_CURVE_JUMP;
        EXPECT_EQ(S_OK, parameters->AddEnvelope(1, 1, &segment));
        parameters->Release();
        filter->StartStreaming();
        spy.clearLog();
        for (int buffer = 0; buffer < 4; ++buffer) {
            std::vector<uint8_t> bytes(800u * 6 * bits / 8, 0);
            ASSERT_EQ(S_OK, transformBytes(*filter, bytes));
        }
        filter->StopStreaming();
        std::vector<std::string> calls;
        for (const std::string& line : spy.lines())
            if (line.rfind("setParameter", 0) == 0 || line.rfind("processReplacing", 0) == 0) calls.push_back(line);
        EXPECT_EQ((std::vector<std::string>{"processReplacing 800", "processReplacing 800", "setParameter 1 0.5",
                                            "processReplacing 800", "processReplacing 800"}),
                  calls);
    }
}

}  // namespace

