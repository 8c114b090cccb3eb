// The built ambrelink-host program, run as a user runs it, on small WAV
// files made by the test: audio through our own plug-ins by way of the
// adapter's COM objects, and clear refusals of everything it cannot do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "run_program.h"
#include "test_paths.h"
#include "wav_bytes.h"

using namespace tools_test;

namespace {

std::string scratchPath(const std::string& name) { return testing_support::buildPath("tests/tools/host_" + name); }

class HostProgram : public testing::Test {
protected:
    // A fresh input file for this test; returns its path.
    std::string makeInput(const WavLayout& layout, const std::vector<uint8_t>& data) {
        std::string path = scratchPath(testName() + "_in.wav");
        writeFile(path, makeWav(layout, data));
        return path;
    }

    std::string outputPath() {
        std::string path = scratchPath(testName() + "_out.wav");
        std::remove(path.c_str());
        return path;
    }

    ProgramRun process(const std::string& plugin, const std::string& in, const std::string& out,
                       const std::vector<std::string>& extra = {}) {
        return runProcessCommand(plugin, in, out, extra);
    }

    static std::string testName() {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        return name;
    }
};

WavLayout layoutOf(uint16_t tag, uint16_t channels, uint32_t rate = 44100) {
    WavLayout layout;
    layout.formatTag = tag;
    layout.bitsPerSample = tag == 3 ? 32 : 16;
    layout.channels = channels;
    layout.sampleRate = rate;
    return layout;
}

// 16-bit mono through a plug-in that changes nothing: the adapter averages
// its two channels back with two truncations, so odd values move one step
// toward zero.
std::vector<int16_t> monoThroughPassThrough(const std::vector<int16_t>& in) {
    std::vector<int16_t> out;
    for (int16_t s : in) out.push_back(static_cast<int16_t>(s % 2 == 0 ? s : (s > 0 ? s - 1 : s + 1)));
    return out;
}

TEST_F(HostProgram, PassThroughLeaves16BitStereoBitIdentical) {
    std::vector<uint8_t> data = pcm16Bytes(pcm16Signal(2 * 10000));
    std::string in = makeInput(layoutOf(1, 2), data);
    std::string out = outputPath();
    ProgramRun run = process(testing_support::pluginPath("passthrough"), in, out, {"--block", "1000"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    WavContents result = readWav(out);
    ASSERT_TRUE(result.valid) << run.output;
    EXPECT_EQ(result.formatTag, 1);
    EXPECT_EQ(result.channels, 2);
    EXPECT_EQ(result.sampleRate, 44100u);
    EXPECT_EQ(result.data, data);
    // What it loaded, through COM, and the summary.
    EXPECT_NE(run.output.find("pins:       \"Input\" (input), \"Output\" (output)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("name:       passthrough"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("processed 10000 frames in 10 buffers"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("real time"), std::string::npos) << run.output;
}

struct FormatCase {
    const char* name;
    uint16_t tag;
    uint16_t channels;
    int block;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class HostProgramFormats : public HostProgram, public testing::WithParamInterface<FormatCase> {};

TEST_P(HostProgramFormats, PassThroughKeepsEveryFormatAtItsRate) {
    const FormatCase& c = GetParam();
    const size_t frames = 20000;
    std::vector<int16_t> pcm = pcm16Signal(frames * c.channels);
    std::vector<uint8_t> data = c.tag == 1 ? pcm16Bytes(pcm) : floatBytes(floatSignal(frames * c.channels));
    std::string in = makeInput(layoutOf(c.tag, c.channels, 48000), data);
    std::string out = outputPath();
    ProgramRun run =
        process(testing_support::pluginPath("passthrough"), in, out, {"--block", std::to_string(c.block)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    WavContents result = readWav(out);
    ASSERT_TRUE(result.valid);
    EXPECT_EQ(result.formatTag, c.tag);
    EXPECT_EQ(result.channels, c.channels);
    EXPECT_EQ(result.sampleRate, 48000u);
    if (c.tag == 1 && c.channels == 1)
        EXPECT_EQ(pcm16Samples(result.data), monoThroughPassThrough(pcm));
    else
        EXPECT_EQ(result.data, data);  // float mono: the mean of two equal channels is the sample itself
    size_t buffers = (frames + c.block - 1) / c.block;
    EXPECT_NE(run.output.find("in " + std::to_string(buffers) + " buffers"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Formats, HostProgramFormats,
                         testing::Values(FormatCase{"float_stereo", 3, 2, 4096}, FormatCase{"float_mono", 3, 1, 333},
                                         FormatCase{"pcm16_mono", 1, 1, 4096},
                                         // more frames per buffer than the adapter's work buffers hold
                                         FormatCase{"float_stereo_big_buffers", 3, 2, 20000},
                                         FormatCase{"pcm16_stereo_one_frame_buffers", 1, 2, 1}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST_F(HostProgram, GainPluginScalesTheSamples) {
    std::vector<float> samples = floatSignal(2 * 5000);
    std::string in = makeInput(layoutOf(3, 2), floatBytes(samples));
    // Here, and (in the 64-bit Windows build) its 32-bit build, which the
    // adapter runs in the bridge of that width.
    std::vector<std::string> gains{testing_support::pluginPath("gain")};
#ifdef AMBRELINK_OTHER_WIDTH_DIR
    gains.push_back(testing_support::otherWidthPluginPath("gain"));
#endif
    for (const std::string& gain : gains) {
        SCOPED_TRACE(gain);
        std::string out = outputPath();
        // The gain plug-in starts at unity; 0.25 is -15 dB on its -24 to +12 dB scale.
        ProgramRun run = process(gain, in, out, {"--param", "0=0.25"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The parameters as IMediaParamInfo lists them, before the setting.
        EXPECT_NE(run.output.find("parameters: 2"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(" 0 Gain                     0.667 dB"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(" 1 Pan                      0.500 %"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("set parameter 0 to 0.2500"), std::string::npos) << run.output;
        std::vector<float> result = floatSamples(readWav(out).data);
        ASSERT_EQ(result.size(), samples.size());
        const double factor = std::pow(10.0, -15.0 / 20.0);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(result[i], samples[i] * factor, 1e-5) << "sample " << i;
        EXPECT_EQ(run.output.find("identical to the input"), std::string::npos) << run.output;
    }

    ProgramRun unknown = process(testing_support::pluginPath("gain"), in, outputPath(), {"--param", "7=0.5"});
    EXPECT_EQ(unknown.exitCode, 1) << unknown.output;
    EXPECT_NE(unknown.output.find("refused parameter 7"), std::string::npos) << unknown.output;
}

#ifndef _WIN32
TEST_F(HostProgram, RunsARealDebianPlugIn) {
    const std::string reverb = "/usr/lib/vst/MVerb-vst.so";  // dpf-plugins-vst, two inputs and outputs
    if (!fileExists(reverb)) GTEST_SKIP() << reverb << " is not installed";
    std::vector<float> samples = floatSignal(2 * 20000);
    std::string in = makeInput(layoutOf(3, 2), floatBytes(samples));
    std::string out = outputPath();
    ProgramRun run = process(reverb, in, out);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("name:       MVerb-vst"), std::string::npos) << run.output;
    std::vector<float> result = floatSamples(readWav(out).data);
    ASSERT_EQ(result.size(), samples.size());
    // A reverb changes both channels.
    bool leftChanged = false;
    bool rightChanged = false;
    for (size_t i = 0; i < result.size(); i += 2) {
        leftChanged = leftChanged || result[i] != samples[i];
        rightChanged = rightChanged || result[i + 1] != samples[i + 1];
    }
    EXPECT_TRUE(leftChanged && rightChanged);
}

// A click through a reverb in buffers of 20000 frames, longer than the
// adapter's least work-buffer size: the tail goes on across every frame and
// buffer boundary, with no reset of the plug-in that would cut it off.
TEST_F(HostProgram, AReverbTailIsContinuousAcrossLongBuffers) {
    const std::string reverb = "/usr/lib/vst/MVerb-vst.so";
    if (!fileExists(reverb)) GTEST_SKIP() << reverb << " is not installed";
    constexpr size_t frames = 88200;
    std::vector<float> click(2 * frames, 0.0f);
    click[200] = click[201] = 1.0f;
    std::string in = makeInput(layoutOf(3, 2), floatBytes(click));
    std::string out = outputPath();
    ProgramRun run = process(reverb, in, out, {"--block", "20000"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<float> result = floatSamples(readWav(out).data);
    ASSERT_EQ(result.size(), click.size());

    // The peak of each stretch of 2048 frames; a reverb's tail fades over
    // seconds, so no stretch falls to a hundredth of the one before.
    constexpr size_t stretch = 2048;
    float previousPeak = 0.0f;
    for (size_t start = 4096; start + stretch <= 80000; start += stretch) {
        float peak = 0.0f;
        for (size_t i = 2 * start; i < 2 * (start + stretch); ++i) peak = std::max(peak, std::fabs(result[i]));
        if (previousPeak > 0.0f) {
            EXPECT_GT(peak, previousPeak / 100) << "the tail breaks off at frame " << start;
        }
        previousPeak = peak;
    }
}
#endif

TEST_F(HostProgram, SaysWhatBecameOfProgramsAndParameters) {
    std::string in = makeInput(layoutOf(1, 2), pcm16Bytes(pcm16Signal(2 * 100)));
    ProgramRun run = process(testing_support::pluginPath("gain"), in, outputPath(),
                             {"--program", "1", "--param", "0=0.5"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("set parameter 0 to 0.5000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("note: --program is not supported"), std::string::npos) << run.output;
}

// The gain plug-in's -24 to +12 dB scale: 0.25 is -15 dB, its default
// 24/36 is 0 dB.
const double minus15dB = 0.17782794100389229;

TEST_F(HostProgram, KeepsAndRestoresThePlugInsStateAsAHostsProjectDoes) {
    std::vector<float> samples = floatSignal(2 * 3000);
    std::string in = makeInput(layoutOf(3, 2), floatBytes(samples));
    const std::string state = scratchPath(testName() + ".state");
    std::remove(state.c_str());
    ProgramRun saving =
        process(testing_support::pluginPath("gain"), in, outputPath(), {"--param", "0=0.25", "--save-state", state});
    ASSERT_EQ(saving.exitCode, 0) << saving.output;
    EXPECT_NE(saving.output.find("saved the plug-in's state to " + state), std::string::npos) << saving.output;
    ASSERT_TRUE(fileExists(state));

    // A fresh run with only the state: the same -15 dB.
    std::string out = outputPath();
    ProgramRun loading = process(testing_support::pluginPath("gain"), in, out, {"--load-state", state});
    ASSERT_EQ(loading.exitCode, 0) << loading.output;
    EXPECT_NE(loading.output.find("restored the plug-in's state from " + state), std::string::npos);
    EXPECT_NE(loading.output.find(" 0 Gain                     0.250 dB"), std::string::npos) << loading.output;
    std::vector<float> result = floatSamples(readWav(out).data);
    ASSERT_EQ(result.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(result[i], samples[i] * minus15dB, 1e-5) << i;

    // A state file the adapter refuses: a clear message, exit 1, no output.
    const std::string broken = scratchPath(testName() + "_broken.state");
    writeFile(broken, std::vector<uint8_t>{'n', 0, 'o', 0, 'p', 0, 'e', 0});
    std::string refusedOut = outputPath();
    ProgramRun refused = process(testing_support::pluginPath("gain"), in, refusedOut, {"--load-state", broken});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find(broken + ": the adapter refused this saved state (VFW_E_INVALID_FILE_FORMAT"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fileExists(refusedOut));
    ProgramRun missing =
        process(testing_support::pluginPath("gain"), in, outputPath(), {"--load-state", scratchPath("no.state")});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("cannot open the state file"), std::string::npos) << missing.output;
}

// 8000 Hz, buffers of 1000 frames (0.125 s): a change at 0.5 s is applied
// from the fifth buffer on, the first whose end passes it. A 16-bit file
// streams as 16-bit PCM, which the adapter automates as it does float.
TEST_F(HostProgram, AutomatesParametersInTheFilesOwnFormat) {
    for (uint16_t tag : {uint16_t{3}, uint16_t{1}}) {
        SCOPED_TRACE(tag == 3 ? "float" : "16-bit");
        const size_t frames = 8000;
        std::vector<float> floats = floatSignal(2 * frames);
        std::vector<int16_t> pcm = pcm16Signal(2 * frames);
        std::string in = makeInput(layoutOf(tag, 2, 8000), tag == 3 ? floatBytes(floats) : pcm16Bytes(pcm));
        std::string out = outputPath();
        ProgramRun run = process(testing_support::pluginPath("gain"), in, out,
                                 {"--block", "1000", "--automate", "0@0.5=0.25", "--automate=0@0.75=0.6666667"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("scheduled parameter 0 to 0.2500 at 0.500 s"), std::string::npos) << run.output;
        WavContents result = readWav(out);
        ASSERT_TRUE(result.valid);
        EXPECT_EQ(tag, result.formatTag);  // the file's own format
        const std::vector<float> gotFloats = floatSamples(result.data);
        const std::vector<int16_t> gotPcm = pcm16Samples(result.data);
        for (size_t frame = 0; frame < frames; ++frame) {
            // Unity, then -15 dB for buffers 4 and 5, then unity again from buffer 6.
            const double gain = frame >= 4000 && frame < 6000 ? minus15dB : 1.0;
            for (size_t c = 0; c < 2; ++c) {
                const size_t i = 2 * frame + c;
                if (tag == 3) {
                    ASSERT_NEAR(gotFloats[i], floats[i] * gain, 1e-5) << frame;
                } else {
                    const double expected = std::trunc(static_cast<float>(pcm[i]) / 32768.0f * gain * 32768.0);
                    ASSERT_NEAR(gotPcm[i], expected, 1.0) << frame;
                }
            }
        }
    }
}

TEST_F(HostProgram, ShowsProgressForALongFile) {
    // 31 seconds of 8 kHz mono: long enough for progress lines.
    std::string in = makeInput(layoutOf(1, 1, 8000), pcm16Bytes(std::vector<int16_t>(8000 * 31, 100)));
    ProgramRun run = process(testing_support::pluginPath("passthrough"), in, outputPath());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("progress:  10%"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("progress: 100% (31.0 s of 31.0 s)"), std::string::npos) << run.output;
}

TEST_F(HostProgram, RefusesBadInputWithAReasonAndWritesNothing) {
    struct Case {
        const char* name;
        WavLayout layout;
        const char* reason;
    };
    WavLayout pcm8 = layoutOf(1, 2);
    pcm8.bitsPerSample = 8;
    WavLayout nine = layoutOf(1, 9);
    nine.extensible = true;
    for (const Case& c : {Case{"8bit", pcm8, "8-bit PCM, 2 channels, 44100 Hz is not supported"},
                          Case{"nine_channels", nine, "the adapter does not accept 16-bit PCM, 9 channels"}}) {
        std::string in = scratchPath(std::string(c.name) + "_in.wav");
        writeFile(in, makeWav(c.layout, std::vector<uint8_t>(9 * 2 * 100, 0x11)));
        std::string out = scratchPath(std::string(c.name) + "_out.wav");
        std::remove(out.c_str());
        ProgramRun run = process(testing_support::pluginPath("passthrough"), in, out);
        EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.name << ": " << run.output;
        EXPECT_FALSE(fileExists(out)) << c.name;
    }
}

TEST_F(HostProgram, RefusesMissingFilesAndLibrariesThatAreNoPlugIns) {
    std::string in = makeInput(layoutOf(1, 2), pcm16Bytes(pcm16Signal(2 * 100)));
    std::string missing = scratchPath("missing.wav");
    std::remove(missing.c_str());
    std::string passthrough = testing_support::pluginPath("passthrough");
    struct Case {
        std::string plugin;
        std::string input;
        std::vector<std::string> extra;
        std::string reason;
    };
    const Case cases[] = {
        {passthrough, missing, {}, "cannot read " + missing},
        {passthrough, passthrough, {}, passthrough + " is not a WAV file"},
        {scratchPath("no_such_plugin.so"), in, {}, "plug-in not found"},
        {in, in, {}, "cannot load " + in + " as a library"},
        {testing_support::pluginPath("noentry"), in, {}, "is not a VST 2 plug-in"},
        {passthrough, in, {"--library", scratchPath("no_library")}, "adapter library not found"},
    };
    for (const Case& c : cases) {
        std::string out = outputPath();
        ProgramRun run = process(c.plugin, c.input, out, c.extra);
        EXPECT_EQ(run.exitCode, 1) << c.reason << ": " << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_FALSE(fileExists(out)) << c.reason;
    }
}

TEST_F(HostProgram, ExplainsItsUsage) {
    ProgramRun run = runProgram(hostProgramPath(), {"process", "in.wav"});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("--plugin is required"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("usage: ambrelink-host process"), std::string::npos) << run.output;
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// Natively the test programs are built with AddressSanitizer, which gives
// every thread an alternate signal stack of its own. A release build has
// only what the library provides; while this lives, the programs run so.
class WithoutSanitizerSignalStacks {
public:
    WithoutSanitizerSignalStacks() {
#ifndef _WIN32
        const char* options = std::getenv("ASAN_OPTIONS");
        if (options) saved = options;
        hadOptions = options != nullptr;
        setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "use_sigaltstack=0").c_str(), 1);
#endif
    }
    ~WithoutSanitizerSignalStacks() {
#ifndef _WIN32
        if (hadOptions)
            setenv("ASAN_OPTIONS", saved.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
#endif
    }

private:
    std::string saved;
    bool hadOptions = false;
};

TEST_F(HostProgram, SurvivesPlugInsTheAdapterCannotLoadOrThatCrashAndSaysWhy) {
    std::vector<uint8_t> data = pcm16Bytes(pcm16Signal(2 * 5000));
    std::string in = makeInput(layoutOf(1, 2), data);
    struct Case {
        const char* plugin;
        const char* adapterSays;  // what the adapter's message shows
        const char* programSays;
        std::vector<std::string> extra;
        bool onlyTheLibrarysSignalStacks = false;
    };
    const char* notLoaded = "the adapter could not load the plug-in";
    const char* crashed = "failed while it ran and the adapter switched it off";
    // Small buffers: the block-faulting plug-in gets its third one.
    const std::vector<std::string> small{"--block", "1000"};
    for (const Case& c :
         {Case{"badmagic", "[Error] Not a valid VST plug-in (bad magic)", notLoaded, small},
          Case{"nullrecord", "[Ambrelink Error] Not a valid VST plug-in (invalid effect)", notLoaded, small},
          Case{"faultopen", "[Ambrelink: Serious error] The following plug-in:- ", notLoaded, small},
          Case{"faultblock", "[Ambrelink: Serious error] The plug-in \"", crashed, small},
          Case{"faultclose", "[Ambrelink: Serious error] The plug-in \"", crashed, small},
          // Recursion without end in its processing: the stack runs out.
          Case{"faultoverflow", "[Ambrelink: Serious error] The plug-in \"", crashed, small, true},
          // Crashes as its parameters are listed, before any audio: the
          // program gives up early, and still says why.
          Case{"faultparam", "[Ambrelink: Serious error] The plug-in \"", "refused parameter 0", {"--param", "0=0.5"}}}) {
        SCOPED_TRACE(c.plugin);
        std::string out = outputPath();
        std::optional<WithoutSanitizerSignalStacks> releaseLike;
        if (c.onlyTheLibrarysSignalStacks) releaseLike.emplace();
        ProgramRun run = process(testing_support::pluginPath(c.plugin), in, out, c.extra);
        releaseLike.reset();
        // The program reads the adapter's message (answering it on Windows)
        // and reports it with its own reason.
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("the adapter reported: ") + c.adapterSays), std::string::npos)
            << run.output;
        EXPECT_EQ(occurrences(run.output, "the adapter reported: "), 1u) << run.output;
        EXPECT_NE(run.output.find(c.programSays), std::string::npos) << run.output;
        EXPECT_FALSE(fileExists(out));
    }
}

// The output file takes its name only when the run is complete: a run whose
// plug-in crashes, or ends the program itself, leaves the file that was
// there before as it was; and a file processed into itself is read to its
// end before the result replaces it.
TEST_F(HostProgram, AnOutputTakesItsPlaceOnlyWhenTheRunIsComplete) {
    std::vector<uint8_t> data = pcm16Bytes(pcm16Signal(2 * 5000));
    std::string in = makeInput(layoutOf(1, 2), data);
    const std::vector<uint8_t> earlier = makeWav(layoutOf(1, 1), std::vector<uint8_t>(64, 0x5A));
    const std::vector<std::string> small{"--block", "1000"};
    for (const char* plugin : {"faultblock", "faultexit"}) {
        SCOPED_TRACE(plugin);
        std::string out = outputPath();
        writeFile(out, earlier);
        ProgramRun run = process(testing_support::pluginPath(plugin), in, out, small);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_EQ(readWav(out).data, std::vector<uint8_t>(64, 0x5A)) << run.output;
    }

    std::vector<float> samples = floatSignal(2 * 5000);
    std::string both = makeInput(layoutOf(3, 2), floatBytes(samples));
    ProgramRun run = process(testing_support::pluginPath("gain"), both, both, {"--param", "0=0.25"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<float> result = floatSamples(readWav(both).data);
    ASSERT_EQ(result.size(), samples.size()) << run.output;
    const double factor = std::pow(10.0, -15.0 / 20.0);
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(result[i], samples[i] * factor, 1e-5) << "sample " << i;
    EXPECT_FALSE(fileExists(both + ".partial"));
}

// A plug-in that returns with the invalid-operation exception unmasked,
// and with samples far outside the 16-bit range: the adapter's own
// conversion of them back to 16 bits runs under the host's modes again, so
// they saturate, and the program ends normally.
TEST_F(HostProgram, APlugInThatUnmasksAFloatingPointExceptionDoesNotEndTheHost) {
    for (uint16_t channels : {uint16_t(2), uint16_t(1)}) {
        SCOPED_TRACE(channels);
        std::string in = makeInput(layoutOf(1, channels), pcm16Bytes(pcm16Signal(channels * 3000)));
        std::string out = outputPath();
        ProgramRun run = process(testing_support::pluginPath("unmaskinvalid"), in, out, {"--block", "1000"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("the adapter reported"), std::string::npos) << run.output;
        std::vector<int16_t> result = pcm16Samples(readWav(out).data);
        ASSERT_EQ(result.size(), size_t(channels) * 3000);
        EXPECT_EQ(std::count(result.begin(), result.end(), int16_t(-32768)), std::ptrdiff_t(result.size()));
    }
}

}  // namespace
