// The built ambrelink-host program on files beyond 16-bit and float stereo:
// 24- and 32-bit PCM, 64-bit float and WAVE_FORMAT_EXTENSIBLE files of up
// to eight channels through the adapter, bit for bit where the plug-in
// leaves them alone; a 7.1 file through an eight-channel and a stereo
// plug-in, with the channels as the adapter maps them; --channels choosing
// the stream; and natively real plug-ins of many channels (the IEM suite)
// and a real stereo one on a 7.1 file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "run_program.h"
#include "test_paths.h"
#include "wav_bytes.h"

using namespace tools_test;

namespace {

std::string scratchPath(const std::string& name) { return testing_support::buildPath("tests/tools/formats_" + name); }

ProgramRun process(const std::string& plugin, const std::string& in, const std::string& out,
                   const std::vector<std::string>& extra = {}) {
    return runProcessCommand(plugin, in, out, extra);
}

WavLayout layoutOf(uint16_t tag, uint16_t bits, uint16_t channels, uint32_t mask = 0, uint16_t validBits = 0) {
    WavLayout layout;
    layout.formatTag = tag;
    layout.bitsPerSample = bits;
    layout.channels = channels;
    layout.sampleRate = 48000;
    layout.extensible = mask != 0 || validBits != 0;
    layout.channelMask = mask;
    layout.validBits = validBits;
    return layout;
}

int32_t pcm24At(const std::vector<uint8_t>& data, size_t sample) {
    const uint32_t raised = (uint32_t(data[3 * sample]) << 8) | (uint32_t(data[3 * sample + 1]) << 16) |
                            (uint32_t(data[3 * sample + 2]) << 24);
    return static_cast<int32_t>(raised) >> 8;
}

struct FileCase {
    const char* name;
    WavLayout layout;
};

TEST(HostProgramFiles, EveryFormatPassesThroughBitForBitAndKeepsItsDescription) {
    const FileCase cases[] = {
        {"pcm24_stereo", layoutOf(1, 24, 2)},
        {"pcm32_stereo", layoutOf(1, 32, 2)},
        {"double_stereo", layoutOf(3, 64, 2)},
        {"pcm16_six", layoutOf(1, 16, 6)},
        {"pcm24_5_1", layoutOf(1, 24, 6, 0x3F)},
        {"pcm32_7_1", layoutOf(1, 32, 8, 0x63F)},
        {"pcm24_in_32_7_1", layoutOf(1, 32, 8, 0x63F, 24)},
        {"float_7_1", layoutOf(3, 32, 8, 0x63F)},
        {"double_5_1", layoutOf(3, 64, 6, 0x3F)},
        {"pcm24_eight_of_six_speakers", layoutOf(1, 24, 8, 0x3F)},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t frames = 5000;
        const std::vector<uint8_t> data =
            randomBytes(frames * c.layout.channels * (c.layout.bitsPerSample / 8), c.layout.channels + c.layout.bitsPerSample);
        const std::string in = scratchPath(std::string(c.name) + "_in.wav");
        const std::string out = scratchPath(std::string(c.name) + "_out.wav");
        writeFile(in, makeWav(c.layout, data));
        std::remove(out.c_str());
        ProgramRun run = process(testing_support::pluginPath("passthrough"), in, out, {"--block", "777"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const WavContents result = readWav(out);
        ASSERT_TRUE(result.valid);
        EXPECT_EQ(result.formatTag, c.layout.formatTag);
        EXPECT_EQ(result.bitsPerSample, c.layout.bitsPerSample);
        EXPECT_EQ(result.channels, c.layout.channels);
        EXPECT_EQ(result.sampleRate, 48000u);
        EXPECT_EQ(result.extensible, c.layout.extensible);
        if (c.layout.extensible) {
            EXPECT_EQ(result.channelMask, c.layout.channelMask);
            EXPECT_EQ(result.validBits, c.layout.validBits ? c.layout.validBits : c.layout.bitsPerSample);
        }
        EXPECT_EQ(result.data, data);
        EXPECT_NE(run.output.find("identical to the input"), std::string::npos) << run.output;
    }
}

// A 7.1 48 kHz 24-bit file through the mixer plug-ins (output k: half of
// input k mod I, an eighth of the sum of the inputs, (k + 1) / 1024): the
// eight-channel one makes every channel; the stereo one the front pair,
// and the other six come back as they were.
TEST(HostProgramFiles, A7Point1FileMeetsAnEightChannelAndAStereoPlugInAsMapped) {
    const size_t frames = 4800;
    std::vector<uint8_t> data = randomBytes(frames * 8 * 3, 71);
    // Every sample's low byte clear, so that the mixer's sums stay exact in
    // single precision.
    for (size_t i = 0; i < data.size(); i += 3) data[i] = 0;
    const std::string in = scratchPath("seven_one_in.wav");
    writeFile(in, makeWav(layoutOf(1, 24, 8, 0x63F), data));
    for (const char* plugin : {"mixer_8_8", "mixer_2_2"}) {
        SCOPED_TRACE(plugin);
        const int inputs = std::string(plugin) == "mixer_8_8" ? 8 : 2;
        const std::string out = scratchPath(std::string(plugin) + "_out.wav");
        std::remove(out.c_str());
        ProgramRun run = process(testing_support::pluginPath(plugin), in, out, {"--block", "1000"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const WavContents result = readWav(out);
        ASSERT_TRUE(result.valid);
        ASSERT_EQ(result.channels, 8);
        EXPECT_EQ(result.channelMask, 0x63Fu);
        ASSERT_EQ(result.data.size(), data.size());
        for (size_t frame = 0; frame < frames; ++frame) {
            float heard[8];
            float sum = 0.0f;
            for (int j = 0; j < inputs; ++j) {
                heard[j] = static_cast<float>(pcm24At(data, frame * 8 + j)) / 8388608.0f;
                sum += heard[j];
            }
            for (int c = 0; c < 8; ++c) {
                const size_t sample = frame * 8 + c;
                if (c >= inputs) {
                    ASSERT_EQ(pcm24At(result.data, sample), pcm24At(data, sample)) << "channel " << c << " frame " << frame;
                    continue;
                }
                const float value = 0.5f * heard[c] + 0.125f * sum + static_cast<float>(c + 1) / 1024.0f;
                const double scaled = std::trunc(static_cast<double>(value) * 8388608.0);
                const int32_t expected = static_cast<int32_t>(std::clamp(scaled, -8388608.0, 8388607.0));
                ASSERT_EQ(pcm24At(result.data, sample), expected) << "channel " << c << " frame " << frame;
            }
        }
    }
}

// --channels: a stereo file as a six-channel stream (its pair, then four
// silent channels), and an eight-channel one as stereo (its first pair).
TEST(HostProgramFiles, TheChannelsOptionChoosesTheStream) {
    const size_t frames = 3000;
    const std::vector<int16_t> pcm = pcm16Signal(frames * 8);
    const std::string stereoIn = scratchPath("channels_stereo_in.wav");
    const std::string eightIn = scratchPath("channels_eight_in.wav");
    writeFile(stereoIn, makeWav(layoutOf(1, 16, 2), pcm16Bytes(std::vector<int16_t>(pcm.begin(), pcm.begin() + 2 * frames))));
    writeFile(eightIn, makeWav(layoutOf(1, 16, 8, 0x63F), pcm16Bytes(pcm)));

    const std::string wide = scratchPath("channels_six_out.wav");
    ProgramRun run = process(testing_support::pluginPath("passthrough"), stereoIn, wide, {"--channels", "6"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("the stream carries 6 channels"), std::string::npos) << run.output;
    WavContents result = readWav(wide);
    ASSERT_EQ(result.channels, 6);
    std::vector<int16_t> got = pcm16Samples(result.data);
    ASSERT_EQ(got.size(), frames * 6);
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t c = 0; c < 6; ++c)
            ASSERT_EQ(got[frame * 6 + c], c < 2 ? pcm[frame * 2 + c] : 0) << "channel " << c << " frame " << frame;

    const std::string narrow = scratchPath("channels_two_out.wav");
    run = process(testing_support::pluginPath("passthrough"), eightIn, narrow, {"--channels=2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    result = readWav(narrow);
    ASSERT_EQ(result.channels, 2);
    EXPECT_EQ(result.channelMask, 0x3u) << "the mask of a stereo stream";
    got = pcm16Samples(result.data);
    ASSERT_EQ(got.size(), frames * 2);
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t c = 0; c < 2; ++c) ASSERT_EQ(got[frame * 2 + c], pcm[frame * 8 + c]) << frame;

    for (const char* bad : {"0", "9", "two"}) {
        run = process(testing_support::pluginPath("passthrough"), stereoIn, narrow, {"--channels", bad});
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("--channels takes a channel count from 1 to 8"), std::string::npos) << run.output;
    }
}

// A file cut short inside its data chunk (a copy that stopped, say): the
// whole frames it holds are processed, and the program says it is
// truncated instead of passing the shorter output off as the whole file.
TEST(HostProgramFiles, ATruncatedFileIsProcessedAsFarAsItGoesWithAWarning) {
    const size_t frames = 4800;
    const std::vector<uint8_t> data = randomBytes(frames * 8 * 3, 23);
    std::vector<uint8_t> bytes = makeWav(layoutOf(1, 24, 8, 0x63F), data);
    bytes.resize(bytes.size() - 7);  // the last frame's last two samples and a byte
    const std::string in = scratchPath("truncated_in.wav");
    const std::string out = scratchPath("truncated_out.wav");
    writeFile(in, bytes);
    std::remove(out.c_str());
    ProgramRun run = process(testing_support::pluginPath("passthrough"), in, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("warning: " + in + " is truncated: its data chunk says 115200 bytes and the file "
                              "holds 115193 of them; the 4799 whole frames there are processed"),
              std::string::npos)
        << run.output;
    const WavContents result = readWav(out);
    ASSERT_TRUE(result.valid);
    EXPECT_EQ(result.data, std::vector<uint8_t>(data.begin(), data.begin() + (frames - 1) * 24));

    // A whole file says nothing of the kind.
    writeFile(in, makeWav(layoutOf(1, 24, 8, 0x63F), data));
    run = process(testing_support::pluginPath("passthrough"), in, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("is truncated"), std::string::npos) << run.output;
}

#ifndef _WIN32
// The IEM suite (iem-plugin-suite-vst): plug-ins of 64 inputs and outputs,
// on 6- and 8-channel 24-bit files. The same sound on every channel: the
// equaliser changes each channel alike, the reverb each its own way; every
// channel went through the plug-in.
TEST(HostProgramFiles, RealPlugInsOfManyChannelsProcessEveryChannel) {
    struct Case {
        const char* plugin;
        uint16_t channels;
        bool sameOnEveryChannel;
    };
    const Case cases[] = {{"libMultiEQ.so", 6, true}, {"libMultiEQ.so", 8, true}, {"libFdnReverb.so", 6, false},
                          {"libFdnReverb.so", 8, false}};
    for (const Case& c : cases) {
        const std::string plugin = std::string("/usr/lib/vst/iem.at/") + c.plugin;
        if (!fileExists(plugin)) GTEST_SKIP() << plugin << " is not installed (iem-plugin-suite-vst)";
        SCOPED_TRACE(plugin + ", " + std::to_string(c.channels) + " channels");
        const size_t frames = 9600;
        const std::vector<uint8_t> mono = randomBytes(frames * 3, 5);
        std::vector<uint8_t> data;
        for (size_t frame = 0; frame < frames; ++frame)
            for (int ch = 0; ch < c.channels; ++ch) data.insert(data.end(), &mono[frame * 3], &mono[frame * 3] + 3);
        const std::string in = scratchPath("iem_in_" + std::to_string(c.channels) + ".wav");
        const std::string out = scratchPath("iem_out.wav");
        writeFile(in, makeWav(layoutOf(1, 24, c.channels, c.channels == 6 ? 0x3F : 0x63F), data));
        std::remove(out.c_str());
        ProgramRun run = process(plugin, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const WavContents result = readWav(out);
        ASSERT_EQ(result.channels, c.channels);
        ASSERT_EQ(result.data.size(), data.size());
        for (int ch = 0; ch < c.channels; ++ch) {
            bool changed = false, likeTheFirst = true;
            for (size_t frame = 0; frame < frames; ++frame) {
                const size_t sample = frame * c.channels + ch;
                changed = changed || pcm24At(result.data, sample) != pcm24At(data, sample);
                likeTheFirst = likeTheFirst && pcm24At(result.data, sample) == pcm24At(result.data, frame * c.channels);
            }
            EXPECT_TRUE(changed) << "channel " << ch;
            if (c.sameOnEveryChannel) {
                EXPECT_TRUE(likeTheFirst) << "channel " << ch;
            } else if (ch > 0) {
                EXPECT_FALSE(likeTheFirst) << "channel " << ch;
            }
        }
    }
}

// A real stereo plug-in (dpf-plugins-vst's MVerb) on a 7.1 48 kHz 24-bit
// file: the front pair is its own, the other six channels come back as they
// were, and the file keeps its speakers.
TEST(HostProgramFiles, ARealStereoPlugInTakesTheFrontPairOfA7Point1File) {
    const std::string plugin = "/usr/lib/vst/MVerb-vst.so";
    if (!fileExists(plugin)) GTEST_SKIP() << plugin << " is not installed (dpf-plugins-vst)";
    const size_t frames = 9600;
    std::vector<uint8_t> data = randomBytes(frames * 8 * 3, 17);
    // Quieter than full scale, so the reverb's sum does not just saturate.
    for (size_t i = 2; i < data.size(); i += 3) data[i] = static_cast<uint8_t>(static_cast<int8_t>(data[i]) / 8);
    const std::string in = scratchPath("mverb_7_1_in.wav");
    const std::string out = scratchPath("mverb_7_1_out.wav");
    writeFile(in, makeWav(layoutOf(1, 24, 8, 0x63F), data));
    std::remove(out.c_str());
    ProgramRun run = process(plugin, in, out, {"--block", "1001"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const WavContents result = readWav(out);
    ASSERT_EQ(result.channels, 8);
    EXPECT_EQ(result.bitsPerSample, 24);
    EXPECT_EQ(result.channelMask, 0x63Fu);
    ASSERT_EQ(result.data.size(), data.size());
    for (int c = 0; c < 8; ++c) {
        size_t changed = 0;
        for (size_t frame = 0; frame < frames; ++frame)
            changed += pcm24At(result.data, frame * 8 + c) != pcm24At(data, frame * 8 + c);
        if (c < 2) {
            EXPECT_GT(changed, frames / 2) << "channel " << c;
        } else {
            EXPECT_EQ(changed, 0u) << "channel " << c;
        }
    }
}
#endif

}  // namespace
