// `ambrelink-host render` as a user runs it: a MIDI file made by the test,
// played through our sine instrument (each note starts at its sample, tempo
// changes included, each program change from its own frame, the song as
// long as its tracks), natively through ZynAddSubFX (sound where notes play,
// silence where none do, the instrument a program change picks) and Nekobi
// (a pitch-bend range changes nothing), and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "midi_bytes.h"
#include "run_program.h"
#include "test_paths.h"
#include "wav_bytes.h"

using namespace tools_test;

namespace {

std::string scratchPath(const std::string& name) { return testing_support::buildPath("tests/tools/render_" + name); }

// 480 ticks per quarter at 120 beats per minute, then 60 from tick 1440
// (1.5 s): a note at tick 960 (1 s) and one at tick 1920 (2.5 s).
std::vector<uint8_t> twoNoteSong() {
    return makeMidiFile(480, {{tempoEvent(0, 500000),
                               {960, {0x90, 69, 100}},
                               {1440, {0x80, 69, 0}},
                               tempoEvent(1440, 1000000),
                               {1920, {0x90, 72, 110}},
                               {2400, {0x80, 72, 0}}}});
}

ProgramRun render(const std::string& plugin, const std::string& song, const std::string& out,
                  std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"render", "--plugin", plugin};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(song);
    arguments.push_back(out);
    ProgramRun run = runProgram(hostProgramPath(), arguments);
    EXPECT_FALSE(run.crashed) << run.output;
    return run;
}

// The left channel of a stereo file, as floats.
std::vector<float> leftChannel(const WavContents& wav) {
    std::vector<float> left;
    if (wav.formatTag == 3) {
        std::vector<float> all = floatSamples(wav.data);
        for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    } else {
        std::vector<int16_t> all = pcm16Samples(wav.data);
        for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i] / 32768.0f);
    }
    return left;
}

// Frames where sound begins after at least 100 frames of silence (a sine's
// zero crossings in 16-bit samples are no silence).
std::vector<size_t> onsets(const std::vector<float>& samples) {
    std::vector<size_t> found;
    size_t silent = 100;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0.0f && silent >= 100) found.push_back(i);
        silent = samples[i] == 0.0f ? silent + 1 : 0;
    }
    return found;
}

double rms(const std::vector<float>& samples, double fromSeconds, double toSeconds, int rate) {
    const size_t from = static_cast<size_t>(fromSeconds * rate), to = static_cast<size_t>(toSeconds * rate);
    double sum = 0.0;
    for (size_t i = from; i < to && i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(RenderProgram, EachNoteOfTheSineStartsAtItsSampleThroughTempoChanges) {
    const std::string song = scratchPath("two_notes.mid");
    writeFile(song, twoNoteSong());
    struct Case {
        int rate;
        const char* block;
        bool pcm16;
    };
    for (const Case& test : {Case{44100, "512", false}, Case{48000, "1000", true}}) {
        SCOPED_TRACE(test.rate);
        const std::string out = scratchPath("sine_" + std::to_string(test.rate) + ".wav");
        std::vector<std::string> extra = {"--rate", std::to_string(test.rate), "--block", test.block, "--tail", "0.5"};
        if (test.pcm16) extra.push_back("--pcm16");
        ProgramRun run = render(testing_support::pluginPath("sine"), song, out, extra);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("processed ")) << run.output;
        WavContents wav = readWav(out);
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(test.pcm16 ? 1 : 3, wav.formatTag);
        EXPECT_EQ(2, wav.channels);
        EXPECT_EQ(static_cast<uint32_t>(test.rate), wav.sampleRate);
        std::vector<float> left = leftChannel(wav);
        EXPECT_EQ(static_cast<size_t>(4.0 * test.rate), left.size()) << "3.5 s of song and 0.5 s of tail";
        std::vector<size_t> starts = onsets(left);
        ASSERT_EQ(2u, starts.size()) << run.output;
        EXPECT_NEAR(1.0 * test.rate, static_cast<double>(starts[0]), 1.0);
        EXPECT_NEAR(2.5 * test.rate, static_cast<double>(starts[1]), 1.0);
        EXPECT_EQ(0.0, rms(left, 1.6, 2.49, test.rate)) << "silence between the notes";
    }
}

TEST(RenderProgram, ANoteBetweenTwoMillisecondsStartsAtTheSameSampleWhateverTheBlockSize) {
    // 1000 ticks per quarter at 400000 us: tick 2501 is at 1000.4 ms, which
    // the host's clock (whole milliseconds) gives as 1000 ms, sample 8000 at
    // 8 kHz: earlier than the exact time, so a host that sends it only a
    // buffer before its exact time is too late with short buffers.
    const std::string song = scratchPath("between_milliseconds.mid");
    writeFile(song, makeMidiFile(1000, {{tempoEvent(0, 400000), {2501, {0x90, 69, 100}}, {2800, {0x80, 69, 0}}}}));
    for (const char* block : {"1", "441"}) {
        SCOPED_TRACE(block);
        const std::string out = scratchPath(std::string("between_milliseconds_") + block + ".wav");
        ProgramRun run = render(testing_support::pluginPath("sine"), song, out,
                                {"--rate", "8000", "--block", block, "--tail", "0.1"});
        ASSERT_EQ(0, run.exitCode) << run.output;
        std::vector<size_t> starts = onsets(leftChannel(readWav(out)));
        ASSERT_EQ(1u, starts.size()) << run.output;
        EXPECT_EQ(8000u, starts[0]);
    }
}

TEST(RenderProgram, AProgramChangeTakesEffectFromItsOwnFrame) {
    // The sine's program 1 plays at half level; the instrument applies
    // programs on its idle timer, which a render many times faster than
    // real time must give its turn at the right moment. A note on the
    // change's own tick, even at the song's start and in long buffers,
    // plays at half level throughout.
    struct Case {
        uint32_t programTick, noteTick;
        const char* block;
    };
    auto songWith = [](const Case& test, bool programChange) {
        std::vector<MidiFileEvent> events{tempoEvent(0, 500000)};
        if (programChange) events.push_back({test.programTick, {0xC0, 1}});
        events.push_back({test.noteTick, {0x90, 69, 100}});
        events.push_back({test.noteTick + 440, {0x80, 69, 0}});
        return makeMidiFile(480, {events});
    };
    auto peakOf = [](const std::vector<float>& samples) {
        float peak = 0.0f;
        for (float sample : samples) peak = std::max(peak, std::fabs(sample));
        return peak;
    };
    for (const Case& test : {Case{960, 1000, "512"}, Case{0, 0, "20000"}, Case{960, 960, "20000"}}) {
        SCOPED_TRACE(std::to_string(test.programTick) + " " + test.block);
        float peaks[2] = {};
        for (bool programChange : {false, true}) {
            const std::string name = std::string(programChange ? "program_change_" : "no_program_change_") +
                                     std::to_string(test.programTick) + "_" + test.block;
            const std::string song = scratchPath(name + ".mid");
            writeFile(song, songWith(test, programChange));
            const std::string out = scratchPath(name + ".wav");
            ProgramRun run = render(testing_support::pluginPath("sine"), song, out, {"--tail", "0.1", "--block", test.block});
            ASSERT_EQ(0, run.exitCode) << run.output;
            const std::vector<float> left = leftChannel(readWav(out));
            EXPECT_EQ(static_cast<size_t>((test.noteTick + 440) / 960.0 * 44100 + 0.1 * 44100 + 0.5), left.size());
            peaks[programChange] = peakOf(left);
        }
        ASSERT_GT(peaks[0], 0.05f);
        EXPECT_NEAR(0.5, peaks[1] / peaks[0], 0.01);
    }
}

TEST(RenderProgram, ProgramChangesSentAsMidiLeaveTheNotesThatSoundAlone) {
    // A note held over program changes the instrument has no program of its
    // own for (the sine and Nekobi have two and one): they reach it as MIDI,
    // at their own frames inside a buffer, and the note plays on as it does
    // without them, not cut where a change falls.
    std::vector<std::string> instruments{testing_support::pluginPath("sine")};
#ifndef _WIN32
    if (fileExists("/usr/lib/vst/Nekobi-vst.so")) instruments.push_back("/usr/lib/vst/Nekobi-vst.so");
#endif
    auto songWith = [](bool programChanges) {
        std::vector<MidiFileEvent> events{tempoEvent(0, 500000), {0, {0x90, 57, 100}}};
        if (programChanges) {
            events.push_back({700, {0xC0, 5}});
            events.push_back({1300, {0xC1, 9}});
        }
        events.push_back({1920, {0x80, 57, 0}});
        return makeMidiFile(480, {events});
    };
    for (const std::string& instrument : instruments) {
        SCOPED_TRACE(instrument);
        std::vector<std::vector<float>> played;
        for (bool programChanges : {false, true}) {
            const std::string name = programChanges ? "held_over_changes" : "held_alone";
            const std::string song = scratchPath(name + ".mid");
            writeFile(song, songWith(programChanges));
            const std::string out = scratchPath(name + ".wav");
            ProgramRun run = render(instrument, song, out, {"--tail", "0.3"});
            ASSERT_EQ(0, run.exitCode) << run.output;
            played.push_back(leftChannel(readWav(out)));
        }
        ASSERT_GT(rms(played[0], 1.5, 1.9, 44100), 1e-3) << "the note sounds until its end";
        ASSERT_EQ(played[0].size(), played[1].size());
        // Alike but for rounding: an instrument may render in pieces between
        // the events it gets.
        size_t firstDifference = 0;
        while (firstDifference < played[0].size() && std::fabs(played[0][firstDifference] - played[1][firstDifference]) < 1e-4f)
            ++firstDifference;
        EXPECT_EQ(played[0].size(), firstDifference)
            << "the renders part at " << static_cast<double>(firstDifference) / 44100 << " s";
    }
}

TEST(RenderProgram, ASongLastsUntilItsTracksEndLongAfterTheLastNote) {
    // One beat of note, then the track runs on to 5 s: 5 s and the tail,
    // natively and on Windows alike.
    const std::string song = scratchPath("late_end.mid");
    writeFile(song, makeMidiFile(480, {{{0, {0x90, 69, 100}}, {480, {0x80, 69, 0}}, endOfTrack(4800)}}));
    const std::string out = scratchPath("late_end.wav");
    ProgramRun run = render(testing_support::pluginPath("sine"), song, out, {"--rate", "8000", "--tail", "0.5"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(static_cast<size_t>(5.5 * 8000), leftChannel(readWav(out)).size());
}

#ifndef _WIN32
TEST(RenderProgram, ZynAddSubFXSoundsWhereNotesPlayAndIsSilentWhereNoneDo) {
    const std::string zyn = "/usr/lib/vst/ZynAddSubFX.so";
    if (!fileExists(zyn)) GTEST_SKIP() << "zynaddsubfx-vst is not installed";
    const std::string song = scratchPath("zyn.mid");
    writeFile(song, twoNoteSong());
    const std::string out = scratchPath("zyn.wav");
    ProgramRun run = render(zyn, song, out);
    ASSERT_EQ(0, run.exitCode) << run.output;
    std::vector<float> left = leftChannel(readWav(out));
    ASSERT_EQ(static_cast<size_t>(5.5 * 44100), left.size());
    EXPECT_LT(rms(left, 0.0, 0.99, 44100), 1e-5) << "before the first note";
    EXPECT_GT(rms(left, 1.05, 1.45, 44100), 1e-2) << "the first note";
    EXPECT_LT(rms(left, 1.8, 2.45, 44100), 1e-5) << "between the notes";
    EXPECT_GT(rms(left, 2.55, 3.45, 44100), 1e-2) << "the second note";
    EXPECT_LT(rms(left, 4.0, 5.5, 44100), 1e-5) << "after the song";
}

// Sets HOME for the programs the test starts, and puts it back.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home) {
        if (const char* old = std::getenv("HOME")) previous = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome() { setenv("HOME", previous.c_str(), 1); }

private:
    std::string previous;
};

TEST(RenderProgram, ZynAddSubFXTakesItsInstrumentFromASongsProgramChange) {
    const std::string zyn = "/usr/lib/vst/ZynAddSubFX.so";
    if (!fileExists(zyn) || !fileExists("/usr/share/zynaddsubfx/banks/Bass/0002-Bass 2.xiz"))
        GTEST_SKIP() << "zynaddsubfx-vst or zynaddsubfx-data is not installed";
    // ZynAddSubFX picks a program change's instrument from its current bank,
    // which its own settings name: a home of the test's own holds settings
    // naming the Bass bank. Its one plug-in program is not the song's
    // program 1, which therefore reaches it as MIDI.
    const std::string home = scratchPath("zyn_home");
    mkdir(home.c_str(), 0755);
    const std::string settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ZynAddSubFX-data>\n"
        "<ZynAddSubFX-data version-major=\"3\" version-minor=\"0\" version-revision=\"6\">\n<CONFIGURATION>\n"
        "<string name=\"bank_current\">/usr/share/zynaddsubfx/banks/Bass/</string>\n</CONFIGURATION>\n"
        "</ZynAddSubFX-data>\n";
    writeFile(home + "/.zynaddsubfxXML.cfg", std::vector<uint8_t>(settings.begin(), settings.end()));
    ScopedHome scopedHome(home);

    std::vector<std::vector<float>> played;
    for (bool programChange : {false, true}) {
        std::vector<MidiFileEvent> events{{0, {0x90, 48, 100}}, {480, {0x80, 48, 0}}};
        if (programChange) events.push_back({960, {0xC0, 1}});
        events.push_back({1056, {0x90, 48, 100}});
        events.push_back({1536, {0x80, 48, 0}});
        const std::string name = programChange ? "zyn_program_change" : "zyn_no_program_change";
        const std::string song = scratchPath(name + ".mid");
        writeFile(song, makeMidiFile(480, {events}));
        const std::string out = scratchPath(name + ".wav");
        ProgramRun run = render(zyn, song, out, {"--tail", "0.2"});
        ASSERT_EQ(0, run.exitCode) << run.output;
        played.push_back(leftChannel(readWav(out)));
    }
    ASSERT_EQ(played[0].size(), played[1].size());
    // How far the render with the change is from the one without, against
    // the level of the one without, over a stretch of a note.
    auto apart = [&](double from, double to) {
        std::vector<float> difference(played[0].size());
        for (size_t i = 0; i < difference.size(); ++i) difference[i] = played[1][i] - played[0][i];
        return rms(difference, from, to, 44100) / rms(played[0], from, to, 44100);
    };
    ASSERT_GT(rms(played[0], 0.05, 0.45, 44100), 1e-3);
    EXPECT_EQ(0.0, apart(0.05, 0.45)) << "the same instrument before the change";
    EXPECT_GT(apart(1.15, 1.55), 0.5) << "another instrument after it";
}

TEST(RenderProgram, NekobiPlaysAGeneralMidiFileAlikeWithOrWithoutItsPitchBendRange) {
    // General MIDI files set each channel's pitch-bend range through
    // registered parameter 0 (controllers 101, 100, 6, 38): that is the
    // instrument's business and no plug-in parameter changes with it, not
    // even the one a non-registered number chose before (Nekobi's cutoff,
    // parameter 2, opened up here).
    const std::string nekobi = "/usr/lib/vst/Nekobi-vst.so";
    if (!fileExists(nekobi)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
    std::vector<std::vector<float>> played;
    for (bool withRange : {false, true}) {
        std::vector<MidiFileEvent> events{{0, {0xB0, 99, 0}}, {0, {0xB0, 98, 2}}, {0, {0xB0, 6, 110}}};
        if (withRange)
            for (const std::vector<uint8_t>& controller :
                 {std::vector<uint8_t>{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 12}, {0xB0, 38, 0}})
                events.push_back({0, controller});
        events.push_back({10, {0x90, 45, 100}});
        events.push_back({470, {0x80, 45, 0}});
        const std::string name = withRange ? "nekobi_bend_range" : "nekobi_plain";
        const std::string song = scratchPath(name + ".mid");
        writeFile(song, makeMidiFile(480, {events}));
        const std::string out = scratchPath(name + ".wav");
        ProgramRun run = render(nekobi, song, out, {"--tail", "0.2"});
        ASSERT_EQ(0, run.exitCode) << run.output;
        played.push_back(leftChannel(readWav(out)));
    }
    ASSERT_GT(rms(played[0], 0.05, 0.45, 44100), 1e-3);
    EXPECT_TRUE(played[0] == played[1]);
}
#endif

TEST(RenderProgram, RefusesWhatItCannotPlayWithOneLine) {
    const std::string song = scratchPath("refusals.mid");
    writeFile(song, twoNoteSong());
    const std::string notMidi = scratchPath("not_midi.mid");
    writeFile(notMidi, makeWav(WavLayout{}, std::vector<uint8_t>(64, 0)));
    const std::string out = scratchPath("refused.wav");
    std::remove(out.c_str());

    ProgramRun run = render(testing_support::pluginPath("sine"), notMidi, out);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("not a standard MIDI file")) << run.output;

    run = render(testing_support::pluginPath("passthrough"), song, out);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("is an effect, not an instrument")) << run.output;
    EXPECT_FALSE(fileExists(out));

    // An instrument without audio inputs has nothing to process.
    const std::string in = scratchPath("in.wav");
    writeFile(in, makeWav(WavLayout{}, std::vector<uint8_t>(400, 0)));
    run = runProgram(hostProgramPath(), {"process", "--plugin", testing_support::pluginPath("sine"), in, out});
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("is an instrument without audio inputs")) << run.output;
    EXPECT_FALSE(fileExists(out));

    // 77 hours of song: more than a WAV file holds, refused before playing.
    const std::string endless = scratchPath("endless.mid");
    writeFile(endless, makeMidiFile(480, {{{0, {0x90, 60, 100}}, {0x0FFFFFFF, {0x80, 60, 0}}}}));
    run = render(testing_support::pluginPath("sine"), endless, out, {"--pcm16"});
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("do not fit a WAV file, which holds at most 24347.9 s of 16-bit PCM"))
        << run.output;
    EXPECT_FALSE(fileExists(out));

    run = runProgram(hostProgramPath(), {"render", "--plugin", "x.so", "--rate", "100", song, out});
    EXPECT_EQ(2, run.exitCode) << run.output;
}

}  // namespace
