// Timed host events through the real ISynthDriver methods and Transform, as
// the plug-in hears them: order, sample offsets, offsets and clamps,
// scheduled note-offs, parameter numbers and which of them set plug-in
// parameters, the wheel, program changes (through the idle timer, or as MIDI
// for programs the plug-in lacks), jumps and stops inside a buffer and what
// the host sends after them, a full event list, and the 16-bit path. The
// instrument runs at 1000 Hz with a clock of one millisecond per host unit:
// host time n is sample n.
#include "synth_fixture.h"

#include "synth/instrument_path.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <array>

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
    EXPECT_EQ(Lines{}, synth.recorder.linesStartingWith("param")) << "a registered parameter is the instrument's";

    // Non-registered 130 = 0x2000 on channel 2: the messages, and parameter
    // 130 of the plug-in set to (0x2000 >> 7) / 128.
    HostEventRecord nrpn = parameterEvent(hostEventNonRegisteredParameter, 520, 130, 0x2000);
    nrpn.channel = 2;
    ASSERT_EQ(S_OK, synth.send({nrpn}));
    EXPECT_EQ((Lines{"midi 8 b2 63 01", "midi 8 b2 62 02", "midi 8 b2 06 40", "midi 8 b2 26 00"}), synth.play(512));
    EXPECT_EQ((Lines{"param 130 0.5"}), synth.recorder.linesStartingWith("param"));
}

TEST(TranslationDataEntry, SetsAPluginParameterOnlyWhileANonRegisteredNumberIsChosen) {
    struct Case {
        const char* name;
        std::vector<std::array<BYTE, 3>> controllers;  // channel, controller, value
        Lines parameters;
    };
    const Case cases[] = {
        {"a pitch-bend range, as General MIDI files set it", {{0, 101, 0}, {0, 100, 0}, {0, 6, 2}, {0, 38, 0}}, {}},
        {"data entry with no number chosen", {{0, 6, 64}}, {}},
        {"a registered number after a non-registered one",
         {{0, 99, 0}, {0, 98, 3}, {0, 6, 64}, {1, 101, 0}, {1, 100, 0}, {1, 6, 12}},
         {"param 3 0.5"}},
        {"a non-registered number chosen again", {{0, 99, 0}, {0, 98, 3}, {0, 101, 0}, {0, 98, 4}, {0, 6, 32}},
         {"param 4 0.25"}},
        // Each channel chooses its own number, as MIDI has it.
        {"data entry on a channel that chose no number", {{0, 99, 0}, {0, 98, 3}, {1, 6, 64}}, {}},
        {"a registered number on another channel", {{0, 99, 0}, {0, 98, 3}, {1, 101, 0}, {1, 100, 0}, {0, 6, 64}},
         {"param 3 0.5"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestClock clock;
        Instrument synth;
        ASSERT_TRUE(synth.ready());
        synth.startWith(clock);
        TestMessageList messages;
        for (const auto& controller : test.controllers)
            messages.add(5, static_cast<BYTE>(0xB0 | controller[0]), controller[1], controller[2]);
        ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
        EXPECT_EQ(test.controllers.size(), synth.play(512).size()) << "every controller reaches the plug-in";
        EXPECT_EQ(test.parameters, synth.recorder.linesStartingWith("param"));
    }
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
    EXPECT_EQ(0, synth.filter().instrument.currentBank);
    EXPECT_TRUE(synth.recorder.linesStartingWith("program").empty()) << "not on the streaming thread";
    pumpMessagesFor(150);
    EXPECT_EQ((Lines{"program 5"}), synth.recorder.linesStartingWith("program"));

    ASSERT_EQ(S_OK, synth.send({programEvent(600, 5, 2)}));
    synth.play(512);
    EXPECT_EQ(2, synth.filter().instrument.currentBank);
    synth.recorder.clear();
    pumpMessagesFor(150);
    EXPECT_EQ((Lines{"program 261"}), synth.recorder.linesStartingWith("program"));
}

TEST_F(Translation, ProgramsThePluginLacksReachItAsMidiWithTheirBankSelects) {
    // The recorder has 300 programs: bank 3, program 5 is 389; an event's
    // bank 400 is sent as controllers 0 = 3 and 32 = 16.
    TestMessageList messages;
    messages.add(10, 0xB2, 0, 1);
    messages.add(10, 0xB2, 32, 3);
    messages.add(20, 0xC2, 5, 0);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
    HostEventRecord program = programEvent(30, 7, 400);
    ASSERT_EQ(S_OK, synth.send({program, programEvent(40, 9, -1)}));
    EXPECT_EQ((Lines{"midi 20 b2 00 01", "midi 20 b2 20 03", "midi 20 c2 05 00", "midi 30 b0 00 03",
                     "midi 30 b0 20 10", "midi 30 c0 07 00"}),
              synth.play(512));
    pumpMessagesFor(150);
    EXPECT_EQ((Lines{"program 9"}), synth.recorder.linesStartingWith("program")) << "program 9 is one of its own";
}

TEST_F(Translation, AProgramChangeAtTheFirstFrameAfterABufferIsInPlaceForThatFramesNotes) {
    ASSERT_EQ(S_OK, synth.send({programEvent(512, 5, -1), noteEvent(512, 60, 100, 10)}));
    EXPECT_EQ(Lines{}, synth.play(512));
    pumpMessagesFor(150);  // the idle timer's turn between the buffers
    EXPECT_EQ((Lines{"program 5"}), synth.recorder.linesStartingWith("program"));
    EXPECT_EQ((Lines{"midi 0 90 3c 64", "midi 10 80 3c 00"}), synth.play(512));
}

TEST_F(Translation, AStopInsideABufferEndsTheHeldNotesThereAndDropsTheRest) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(10, 60, 100, 50), noteEvent(90, 62, 100, 1000), noteEvent(200, 64, 100, 1),
                                noteEvent(95, 40, 100, 1000, 9)}));
    ASSERT_EQ(S_OK, synth.driver->Stop(100));
    // What came before the stop stays; the notes still held get their
    // note-offs, then each channel used its sustain off and All Notes Off.
    EXPECT_EQ((Lines{"midi 10 90 3c 64", "midi 60 80 3c 00", "midi 90 90 3e 64", "midi 95 99 28 64",
                     "midi 100 80 3e 00", "midi 100 89 28 00", "midi 100 b0 40 00", "midi 100 b0 7b 00",
                     "midi 100 b9 40 00", "midi 100 b9 7b 00"}),
              synth.play(512));
    EXPECT_EQ(1, synth.filter().instrument.freeRunning);
    EXPECT_EQ(Lines{}, synth.play(2048)) << "queued note-offs are gone";
}

TEST_F(Translation, AStopWithNothingPlayedSendsNothing) {
    ASSERT_EQ(S_OK, synth.driver->Stop(100));
    EXPECT_EQ(Lines{}, synth.play(512));
}

TEST_F(Translation, AJumpInsideABufferMovesTheClockAndLeavesTheOldTimelineBehind) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(50, 60, 100, 1000), noteEvent(150, 61, 100, 0)}));
    ASSERT_EQ(S_OK, synth.driver->Jump(1000, 100));
    ASSERT_EQ(S_OK, synth.send({noteEvent(1010, 62, 100, 0)}));
    // The note sounding at the jump ends there; the note at 150 of the old
    // timeline is never delivered, nor is the old note-off at 1050.
    EXPECT_EQ((Lines{"midi 50 90 3c 64", "midi 100 80 3c 00", "midi 100 b0 40 00", "midi 100 b0 7b 00",
                     "midi 110 90 3e 64", "midi 110 80 3e 00"}),
              synth.play(512));
    EXPECT_EQ(1412, synth.filter().instrument.sampleClock);
    EXPECT_EQ(Lines{}, synth.play(1024));
}

TEST_F(Translation, WhatTheHostSendsAfterAJumpWaitsForItOnTheNewTimeline) {
    // A loop from 600 back to 0: controllers for 0, 50 and 100 ms into the
    // new pass, a stop at 120 of it, all sent before the jump has played.
    synth.play(512);
    ASSERT_EQ(S_OK, synth.driver->Jump(0, 600));
    TestMessageList controllers;
    for (LONG time : {0, 50, 100}) controllers.add(time, 0xB0, 1, static_cast<BYTE>(time));
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &controllers));
    ASSERT_EQ(S_OK, synth.driver->Stop(120));
    EXPECT_EQ((Lines{"midi 88 b0 01 00", "midi 138 b0 01 32", "midi 188 b0 01 64", "midi 208 b0 40 00",
                     "midi 208 b0 7b 00"}),
              synth.play(512));
}

TEST_F(Translation, AStopJustBeforeALoopPointStopsThePassThatPlays) {
    // The loop back from 1000 to 0 and the next pass's note are sent ahead;
    // the user stops at 500, which the stream has just passed. That is now
    // on the pass that plays, not 500 into the next one.
    ASSERT_EQ(S_OK, synth.send({noteEvent(100, 60, 100, 5000)}));
    EXPECT_EQ((Lines{"midi 100 90 3c 64"}), synth.play(512));
    ASSERT_EQ(S_OK, synth.driver->Jump(0, 1000));
    ASSERT_EQ(S_OK, synth.send({noteEvent(100, 64, 100, 5000)}));
    ASSERT_EQ(S_OK, synth.driver->Stop(500));
    EXPECT_EQ((Lines{"midi 0 80 3c 00", "midi 0 b0 40 00", "midi 0 b0 7b 00"}), synth.play(512));
    EXPECT_EQ(1, synth.filter().instrument.freeRunning);
    EXPECT_EQ(Lines{}, synth.play(2048)) << "the next pass is not played";
}

TEST_F(Translation, ASeekJustBeforeALoopPointGoesFromThePassThatPlays) {
    // The loop back from 1000 to 0 and the next pass's note are sent ahead;
    // the user then seeks from 600, still on the pass that plays: the seek
    // goes from there, and the next pass is never played.
    ASSERT_EQ(S_OK, synth.send({noteEvent(100, 60, 100, 5000)}));
    EXPECT_EQ((Lines{"midi 100 90 3c 64"}), synth.play(512));
    ASSERT_EQ(S_OK, synth.driver->Jump(0, 1000));
    ASSERT_EQ(S_OK, synth.send({noteEvent(100, 64, 100, 5000)}));
    ASSERT_EQ(S_OK, synth.driver->Jump(5000, 600));
    ASSERT_EQ(S_OK, synth.send({noteEvent(5010, 67, 100, 20)}));
    EXPECT_EQ((Lines{"midi 88 80 3c 00", "midi 88 b0 40 00", "midi 88 b0 7b 00", "midi 98 90 43 64",
                     "midi 118 80 43 00"}),
              synth.play(512));
    EXPECT_EQ(5000 + 512 - 88, synth.filter().instrument.sampleClock);
    EXPECT_EQ(Lines{}, synth.play(2048)) << "the next pass is not played";
}

TEST_F(Translation, ASeekDeliversNothingQueuedAheadOnTheOldTimeline) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(600, 60, 100, 10), noteEvent(650, 62, 100, 10), noteEvent(700, 64, 100, 10)}));
    EXPECT_EQ(Lines{}, synth.play(512));  // the note at 600 waits for the next buffer
    ASSERT_EQ(S_OK, synth.driver->Jump(2000, 520));
    EXPECT_EQ(Lines{}, synth.play(512));
    EXPECT_EQ(2000 + 512 - 8, synth.filter().instrument.sampleClock);
}

TEST_F(Translation, OffsetsStayInsideTheBufferAfterSeveralJumps) {
    // Two jumps in one buffer: at 100 to 1000, then (on the second timeline)
    // at 1050 to 5000. 100 frames, 50 more, then 10 into the third timeline.
    ASSERT_EQ(S_OK, synth.driver->Jump(1000, 100));
    ASSERT_EQ(S_OK, synth.driver->Jump(5000, 1050));
    ASSERT_EQ(S_OK, synth.send({noteEvent(5010, 62, 100, 0)}));
    EXPECT_EQ((Lines{"midi 160 90 3e 64", "midi 160 80 3e 00"}), synth.play(512));
    EXPECT_EQ(5000 + 512 - 150, synth.filter().instrument.sampleClock);

    // A jump from a time the clock has already passed takes effect at once
    // (and ends what the channel used before it holds).
    ASSERT_EQ(S_OK, synth.driver->Jump(9000, 5000));
    ASSERT_EQ(S_OK, synth.send({noteEvent(9400, 63, 100, 0)}));
    EXPECT_EQ((Lines{"midi 0 b0 40 00", "midi 0 b0 7b 00", "midi 400 90 3f 64", "midi 400 80 3f 00"}),
              synth.play(512));
    EXPECT_EQ(9512, synth.filter().instrument.sampleClock);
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

TEST(Translation16Bit, BuffersCarryTheEventsToo) {
    for (WORD channels : {2, 1}) {
        SCOPED_TRACE(channels);
        TestClock clock;
        Instrument synth;
        ASSERT_TRUE(synth.ready());
        filter_testing::useFormat(synth.filter(), WAVE_FORMAT_PCM, channels, 1000);
        synth.startWith(clock);
        ASSERT_EQ(S_OK, synth.send({noteEvent(1, 60, 100, 600)}));
        for (const Lines& expected : {Lines{"midi 1 90 3c 64"}, Lines{"midi 89 80 3c 00"}}) {
            synth.recorder.clear();
            std::vector<uint8_t> bytes(512 * 2 * channels, 0);
            EXPECT_EQ(S_OK, filter_testing::transformBytes(synth.filter(), bytes));
            EXPECT_EQ(expected, synth.recorder.linesStartingWith("midi"));
            EXPECT_EQ((Lines{"process 512"}), synth.recorder.linesStartingWith("process"));
        }
    }
}

TEST_F(Translation, BuffersLongerThanTheWorkBuffersGetTheirOwnEventsPerPiece) {
    ASSERT_EQ(S_OK, synth.send({noteEvent(100, 60, 100, 0), noteEvent(16384 + 7, 62, 100, 0)}));
    synth.play(20000);
    // Two equal pieces of 10000 frames.
    EXPECT_EQ((Lines{"events 2", "midi 100 90 3c 64", "midi 100 80 3c 00", "process 10000", "events 2",
                     "midi 6391 90 3e 64", "midi 6391 80 3e 00", "process 10000"}),
              synth.recorder.lines());
}

TEST_F(Translation, NotesSentWhileStoppedKeepTheirPlaceAndLengthFromTheStop) {
    synth.play(512);
    ASSERT_EQ(S_OK, synth.driver->Stop(1000));
    synth.play(512);  // the stop plays; the transport is stopped from here on
    // Host time 1010 is 10 samples into the next buffer, and the note lasts 100.
    ASSERT_EQ(S_OK, synth.send({noteEvent(1010, 60, 100, 100), noteEvent(1000, 62, 90, 600)}));
    EXPECT_EQ((Lines{"midi 0 90 3e 5a", "midi 10 90 3c 64", "midi 110 80 3c 00"}), synth.play(512));
    EXPECT_EQ((Lines{"midi 88 80 3e 00"}), synth.play(512));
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
