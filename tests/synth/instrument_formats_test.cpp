// The instrument path in the formats beyond 16-bit and float stereo: the
// MIDI block runs for a 24-bit 5.1 stream as for float, and an instrument
// renders into it with the channels beyond its two outputs silent.
#include "synth_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace synth_testing;

void useSurround24(ambrelink::AdapterFilter& filter, DWORD rate) {
    CMediaType type = test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 6, rate, 24, 24, 0x3F);
    ASSERT_EQ(S_OK, filter.CheckInputType(&type));
    ASSERT_EQ(S_OK, filter.SetMediaType(PINDIR_INPUT, &type));
}

TEST(InstrumentFormats, NotesReachTheInstrumentInA24Bit5Point1Stream) {
    Instrument synth("midirecorder");
    ASSERT_TRUE(synth.ready());
    useSurround24(synth.filter(), 1000);
    TestClock clock;
    synth.startWith(clock);
    ASSERT_EQ(S_OK, synth.send({noteEvent(10, 60, 100, 5)}));
    synth.recorder.clear();
    std::vector<uint8_t> bytes(100u * 6 * 3, 0);
    ASSERT_EQ(S_OK, filter_testing::transformBytes(synth.filter(), bytes));
    EXPECT_EQ((std::vector<std::string>{"midi 10 90 3c 64", "midi 15 80 3c 00"}), synth.recorder.linesStartingWith("midi"));
}

TEST(InstrumentFormats, AnInstrumentRendersIntoItsOutputsAndTheRestIsSilent) {
    Instrument synth("sine", 48000);
    ASSERT_TRUE(synth.ready());
    useSurround24(synth.filter(), 48000);
    TestClock clock;
    synth.startWith(clock);
    ASSERT_EQ(S_OK, synth.send({noteEvent(0, 69, 127, 1000)}));
    // Whatever the host's buffer held.
    std::vector<uint8_t> bytes(480u * 6 * 3, 0x5A);
    ASSERT_EQ(S_OK, filter_testing::transformBytes(synth.filter(), bytes));
    bool sounding = false;
    for (size_t frame = 0; frame < 480; ++frame) {
        for (size_t c = 0; c < 6; ++c) {
            const uint8_t* at = &bytes[(frame * 6 + c) * 3];
            const bool silent = at[0] == 0 && at[1] == 0 && at[2] == 0;
            if (c >= 2) {
                ASSERT_TRUE(silent) << "channel " << c << " frame " << frame;
            } else {
                sounding = sounding || !silent;
            }
        }
    }
    EXPECT_TRUE(sounding) << "the note sounds on the instrument's own channels";
}

}  // namespace

namespace {

using namespace synth_testing;

// A musician's stop in a 7.1 24-bit stream: the note sounds on the
// instrument's own pair while it is held, and once the host has stopped and
// the release has died away every channel of every frame is silent.
TEST(InstrumentFormats, AStopInA24Bit7Point1StreamEndsInSilenceInEveryChannel) {
    Instrument synth("sine", 48000);
    ASSERT_TRUE(synth.ready());
    CMediaType type = test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 8, 48000, 24, 24, 0x63F);
    ASSERT_EQ(S_OK, synth.filter().CheckInputType(&type));
    ASSERT_EQ(S_OK, synth.filter().SetMediaType(PINDIR_INPUT, &type));
    TestClock clock;
    synth.startWith(clock);
    synth.filter().StartStreaming();
    ASSERT_EQ(S_OK, synth.send({noteEvent(0, 69, 127, 100000), noteEvent(0, 76, 100, 100000)}));
    const size_t frameBytes = 8 * 3;
    auto silentChannels = [&](const std::vector<uint8_t>& bytes, size_t channel) {
        for (size_t at = channel * 3; at < bytes.size(); at += frameBytes)
            if (bytes[at] || bytes[at + 1] || bytes[at + 2]) return false;
        return true;
    };
    // 1, 7, 13 and 4097 frames, as hosts hand them out, while the notes sound.
    for (size_t frames : {size_t(4097), size_t(1), size_t(7), size_t(13), size_t(4097)}) {
        std::vector<uint8_t> bytes(frames * frameBytes, 0x5A);
        ASSERT_EQ(S_OK, filter_testing::transformBytes(synth.filter(), bytes));
        for (size_t c = 2; c < 8; ++c) ASSERT_TRUE(silentChannels(bytes, c)) << "channel " << c;
        if (frames == 4097) {
            EXPECT_FALSE(silentChannels(bytes, 0)) << "the notes sound";
        }
    }
    // 0.17 s have played: the host stops at 0.2 s, and from 0.42 s on all is quiet.
    ASSERT_EQ(S_OK, synth.driver->Stop(200));
    for (int buffer = 0; buffer < 12; ++buffer) {
        std::vector<uint8_t> bytes(1201 * frameBytes, 0x5A);
        ASSERT_EQ(S_OK, filter_testing::transformBytes(synth.filter(), bytes));
        if (buffer < 10) continue;
        for (size_t c = 0; c < 8; ++c) EXPECT_TRUE(silentChannels(bytes, c)) << "channel " << c << " after the stop";
    }
    synth.filter().StopStreaming();
}

}  // namespace
