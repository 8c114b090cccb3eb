// Timed host events through the real ISynthDriver methods and Transform, as
// the plug-in hears them: order, sample offsets, offsets and clamps,
// scheduled note-offs, parameter numbers, the wheel, program changes through
// the idle timer, jumps and stops inside a buffer, a full event list, and the
// 16-bit path, which sends nothing. The instrument runs at 1000 Hz with a
// clock of one millisecond per host unit: host time n is sample n.
#include "synth_fixture.h"

#include "synth/midi_event_translator.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

namespace {

using namespace synth_testing;
using namespace ambrelink;
using Lines = std::vector<std::string>;

class Translation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(synth.ready());
        ASSERT_TRUE(synth.recorder.ready());
        synth.startWith(clock);
    }
    TestClock clock;
    Instrument synth;
};

TEST_F(Translation, NotesLeaveInTimeOrderWithTheirNoteOffsScheduled) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(300, 64, 90, 250), noteEvent(10, 60, 100, 0), noteEvent(10, 62, 100, 5),
                                noteEvent(40, 67, 80, 1000, 3)}));
    // Equal times keep their order of arrival; a note of duration 0 ends on
    // its own sample, right behind its note-on.
    EXPECT_EQ((Lines{"midi 10 90 3c 64", "midi 10 80 3c 00", "midi 10 90 3e 64", "midi 15 80 3e 00",
                     "midi 40 93 43 50", "midi 300 90 40 5a"}),
              synth.play(512));
    // The rest in later buffers, at offsets from each buffer's start.
    EXPECT_EQ((Lines{"midi 38 80 40 00"}), synth.play(512));
    EXPECT_EQ((Lines{"midi 16 83 43 00"}), synth.play(512));
    EXPECT_EQ(Lines{}, synth.play(512));
    EXPECT_TRUE(synth.recorder.linesStartingWith("events").empty()) << "an empty list is not sent";
}

TEST_F(Translation, APendingRecordGoesBeforeAnInputEventOfTheSameTime) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(10, 60, 100, 10)}));
    ASSERT_EQ(S_OK, synth.send({noteEvent(20, 62, 100, 1)}));
    EXPECT_EQ((Lines{"midi 10 90 3c 64", "midi 20 80 3c 00", "midi 20 90 3e 64", "midi 21 80 3e 00"}),
              synth.play(512));
}

TEST_F(Translation, AnEventSentAfterALaterOneWasFetchedStillGoesFirst) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(600, 64, 100, 1)}));
    EXPECT_EQ(Lines{}, synth.play(512));  // the note at 600 waits for the next buffer
    ASSERT_EQ(S_OK, synth.send({noteEvent(520, 60, 100, 1)}));
    EXPECT_EQ((Lines{"midi 8 90 3c 64", "midi 9 80 3c 00", "midi 88 90 40 64", "midi 89 80 40 00"}),
              synth.play(512));
}

TEST_F(Translation, AnEarlierShortMessageKeepsTheWaitingRecordAheadOfItsFollowers) {
    // The note-on at 600 waits for the next buffer with its note-off (same
    // sample) behind it; likewise the first controller of a parameter number.
    ASSERT_EQ(S_OK, synth.send({noteEvent(600, 64, 100, 0)}));
    EXPECT_EQ(Lines{}, synth.play(512));
    TestMessageList earlier;
    earlier.add(520, 0xB0, 7, 1);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &earlier));
    EXPECT_EQ((Lines{"midi 8 b0 07 01", "midi 88 90 40 64", "midi 88 80 40 00"}), synth.play(512));

    ASSERT_EQ(S_OK, synth.send({parameterEvent(hostEventRegisteredParameter, 1600, 0x81, 0x2000)}));
    EXPECT_EQ(Lines{}, synth.play(512));
    earlier.messages = {};
    earlier.add(1540, 0xB0, 7, 2);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &earlier));
    EXPECT_EQ((Lines{"midi 4 b0 07 02", "midi 64 b0 65 01", "midi 64 b0 64 01", "midi 64 b0 06 40",
                     "midi 64 b0 26 00"}),
              synth.play(1024));
}

TEST_F(Translation, KeyAndVelocityOffsetsClampToTheMidiRange) {
    ASSERT_EQ(S_OK, synth.send({offsetEvent(hostEventKeyOffsetA, 5), offsetEvent(hostEventKeyOffsetB, 5),
                                noteEvent(1, 120, 100, 0), offsetEvent(hostEventVelocityOffsetA, -20, 2),
                                offsetEvent(hostEventKeyOffsetA, 0, 2), offsetEvent(hostEventKeyOffsetB, 0, 2),
                                noteEvent(3, 60, 10, 0)}));
    EXPECT_EQ((Lines{"midi 1 90 7f 64", "midi 1 80 7f 00", "midi 3 90 3c 00", "midi 3 80 3c 00"}), synth.play(512));

    // ISynthControl sets the same offsets: command 4 with 0xF4 is -12.
    ASSERT_EQ(S_OK, synth.control(synthControlVelocityOffsetA, 0, 0));
    ASSERT_EQ(S_OK, synth.control(synthControlKeyOffsetA, 0, 0xF4));
    ASSERT_EQ(S_OK, synth.send({noteEvent(520, 60, 100, 0)}));
    EXPECT_EQ((Lines{"midi 8 90 30 64", "midi 8 80 30 00"}), synth.play(512));
}

TEST_F(Translation, ParameterNumbersBecomeTheirControllerSequences) {
    // Registered 0x3FFF = 0x2000: 101, 100, 6, 38 at one sample.
    ASSERT_EQ(S_OK, synth.send({parameterEvent(hostEventRegisteredParameter, 7, 0x3FFF, 0x2000)}));
    EXPECT_EQ((Lines{"midi 7 b0 65 7f", "midi 7 b0 64 7f", "midi 7 b0 06 40", "midi 7 b0 26 00"}), synth.play(512));

    // Non-registered 130 = 0x2000 on channel 2: the messages, and parameter
    // 130 of the plug-in set to (0x2000 >> 7) / 128.
    HostEventRecord nrpn = parameterEvent(hostEventNonRegisteredParameter, 520, 130, 0x2000);
    nrpn.channel = 2;
    ASSERT_EQ(S_OK, synth.send({nrpn}));
    EXPECT_EQ((Lines{"midi 8 b2 63 01", "midi 8 b2 62 02", "midi 8 b2 06 40", "midi 8 b2 26 00"}), synth.play(512));
    EXPECT_EQ((Lines{"param 130 0.5"}), synth.recorder.linesStartingWith("param"));
}

TEST_F(Translation, WheelValuesAreSplitLowBitsFirstAndClamped) {
    ASSERT_EQ(S_OK, synth.send({wheelEvent(1, 8192), wheelEvent(2, 20000), wheelEvent(3, -5), wheelEvent(4, 0x1234),
                                eventOf(hostEventKeyPressure, 5, 60, 33, 1), eventOf(hostEventController, 6, 7, 99),
                                eventOf(hostEventChannelPressure, 7, 0, 44, 15)}));
    EXPECT_EQ((Lines{"midi 1 e0 00 40", "midi 2 e0 7f 7f", "midi 3 e0 00 00", "midi 4 e0 34 24", "midi 5 a1 3c 21",
                     "midi 6 b0 07 63", "midi 7 df 2c 00"}),
              synth.play(512));
}

TEST_F(Translation, ProgramChangesWaitForTheIdleTimer) {
    ASSERT_EQ(S_OK, synth.send({programEvent(5, 5, -1)}));
    EXPECT_EQ(Lines{}, synth.play(512));
    EXPECT_EQ(0, synth.filter().currentBank);
    EXPECT_TRUE(synth.recorder.linesStartingWith("program").empty()) << "not on the streaming thread";
    pumpMessagesFor(150);
    EXPECT_EQ((Lines{"program 5"}), synth.recorder.linesStartingWith("program"));

    ASSERT_EQ(S_OK, synth.send({programEvent(600, 5, 2)}));
    synth.play(512);
    EXPECT_EQ(2, synth.filter().currentBank);
    synth.recorder.clear();
    pumpMessagesFor(150);
    EXPECT_EQ((Lines{"program 261"}), synth.recorder.linesStartingWith("program"));
}

TEST_F(Translation, AStopInsideABufferLeavesOnlyAllNotesOff) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(10, 60, 100, 50), noteEvent(90, 62, 100, 1000), noteEvent(200, 64, 100, 1)}));
    ASSERT_EQ(S_OK, synth.driver->Stop(100));
    EXPECT_EQ((Lines{"midi 100 b0 7b 00"}), synth.play(512));
    EXPECT_EQ(1, synth.filter().freeRunning);
    EXPECT_EQ(Lines{}, synth.play(2048)) << "queued note-offs are gone";
}

TEST_F(Translation, AJumpInsideABufferMovesTheClockAndDropsTheOldTimeline) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(50, 60, 100, 1000), noteEvent(150, 61, 100, 0)}));
    ASSERT_EQ(S_OK, synth.driver->Jump(1000, 100));
    ASSERT_EQ(S_OK, synth.send({noteEvent(1010, 62, 100, 0)}));
    // The pending note-off moves with the timeline (1050 + 900); the note at
    // 150 of the old one is never delivered.
    EXPECT_EQ((Lines{"midi 50 90 3c 64", "midi 110 90 3e 64", "midi 110 80 3e 00"}), synth.play(512));
    EXPECT_EQ(1412, synth.filter().sampleClock);
    EXPECT_EQ((Lines{"midi 538 80 3c 00"}), synth.play(1024));
}

TEST_F(Translation, OffsetsStayInsideTheBufferAfterSeveralJumps) {
    // Two jumps in one buffer: at 100 to 1000, then (its time moved with the
    // first) at 1050 to 5000. 100 frames, 50 more, then 10 into the third timeline.
    ASSERT_EQ(S_OK, synth.driver->Jump(1000, 100));
    ASSERT_EQ(S_OK, synth.driver->Jump(5000, 150));
    ASSERT_EQ(S_OK, synth.send({noteEvent(5010, 62, 100, 0)}));
    EXPECT_EQ((Lines{"midi 160 90 3e 64", "midi 160 80 3e 00"}), synth.play(512));
    EXPECT_EQ(5000 + 512 - 150, synth.filter().sampleClock);

    // A jump from a time the clock has already passed takes effect at once.
    ASSERT_EQ(S_OK, synth.driver->Jump(9000, 5000));
    ASSERT_EQ(S_OK, synth.send({noteEvent(9400, 63, 100, 0)}));
    EXPECT_EQ((Lines{"midi 400 90 3f 64", "midi 400 80 3f 00"}), synth.play(512));
    EXPECT_EQ(9512, synth.filter().sampleClock);
}

TEST_F(Translation, MoreThan512MessagesGoOutInOrderOverTwoBuffers) {
    TestMessageList controllers;
    for (int i = 0; i < 600; ++i) controllers.add(5, 0xB0, 7, static_cast<BYTE>(i % 128));
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &controllers));
    Lines first = synth.play(64);
    ASSERT_EQ(512u, first.size());
    EXPECT_EQ("midi 5 b0 07 00", first.front());
    EXPECT_EQ("midi 5 b0 07 7f", first[127]);
    Lines second = synth.play(64);
    ASSERT_EQ(88u, second.size());
    EXPECT_EQ("midi 0 b0 07 00", second.front());  // message 512: 512 % 128 = 0
    EXPECT_EQ("midi 0 b0 07 57", second.back());   // message 599
}

TEST_F(Translation, ANegativeTimeIsDueAtOnceAndBlocksNothing) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(-10, 60, 100, 5), noteEvent(20, 62, 100, 0)}));
    EXPECT_EQ((Lines{"midi 0 90 3c 64", "midi 0 80 3c 00", "midi 20 90 3e 64", "midi 20 80 3e 00"}), synth.play(512));
}

TEST_F(Translation, MutedSourcesLoseTheirNoteOnsButNeverTheirNoteOffs) {
    ASSERT_EQ(S_OK, synth.control(synthControlMute, 1, 1));
    ASSERT_EQ(S_OK, synth.send({noteEvent(10, 60, 100, 5)}, 1));
    ASSERT_EQ(S_OK, synth.send({noteEvent(11, 62, 100, 5)}, 2));
    EXPECT_EQ((Lines{"midi 11 90 3e 64", "midi 15 80 3c 00", "midi 16 80 3e 00"}), synth.play(512));
    ASSERT_EQ(S_OK, synth.control(synthControlMute, 1, 0, 1));
    ASSERT_EQ(S_OK, synth.send({noteEvent(520, 60, 100, 0)}, 1));
    EXPECT_EQ((Lines{"midi 8 90 3c 64", "midi 8 80 3c 00"}), synth.play(512));
}

TEST_F(Translation, The16BitPathSendsNothing) {
    filter_testing::useFormat(synth.filter(), WAVE_FORMAT_PCM, 2, 1000);
    ASSERT_EQ(S_OK, synth.send({noteEvent(1, 60, 100, 0)}));
    synth.recorder.clear();
    std::vector<uint8_t> bytes(512 * 4, 0);
    EXPECT_EQ(S_OK, filter_testing::transformBytes(synth.filter(), bytes));
    EXPECT_TRUE(synth.recorder.linesStartingWith("events").empty());
    EXPECT_EQ((Lines{"process 512"}), synth.recorder.linesStartingWith("process"));
}

TEST_F(Translation, BuffersLongerThanTheWorkBuffersGetTheirOwnEventsPerPiece) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(100, 60, 100, 0), noteEvent(16384 + 7, 62, 100, 0)}));
    synth.play(20000);
    // Two equal pieces of 10000 frames.
    EXPECT_EQ((Lines{"events 2", "midi 100 90 3c 64", "midi 100 80 3c 00", "process 10000", "events 2",
                     "midi 6391 90 3e 64", "midi 6391 80 3e 00", "process 10000"}),
              synth.recorder.lines());
}

TEST(TranslationWithoutAClock, EverythingGoesOutAtTheStartOfTheNextBuffer) {
    Instrument synth;
    ASSERT_TRUE(synth.ready());
    ASSERT_EQ(S_OK, synth.send({noteEvent(300, 60, 100, 40), noteEvent(100, 62, 100, 40)}));
    // Sorted by host time, then each note-off right behind its note-on.
    EXPECT_EQ((Lines{"midi 0 90 3e 64", "midi 0 80 3e 00", "midi 0 90 3c 64", "midi 0 80 3c 00"}), synth.play(512));
}

TEST(TranslationStreaming, StoppingTheStreamDiscardsPendingMidi) {
    TestClock clock;
    Instrument synth;
    ASSERT_TRUE(synth.ready());
    synth.startWith(clock);
    ASSERT_EQ(S_OK, synth.send({noteEvent(10, 60, 100, 2000)}));
    EXPECT_EQ(1u, synth.play(512).size());
    synth.filter().StopStreaming();
    synth.filter().StartStreaming();
    EXPECT_EQ(Lines{}, synth.play(4096));
}

}  // namespace
