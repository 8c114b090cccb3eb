// Reading standard MIDI files: the notes with their lengths, the other
// messages and the tempo map, the same through both readers (libsmf and our
// own, natively; our own alone on Windows), and clear refusals of what is
// not a file they can play.
#include <gtest/gtest.h>

#include <functional>

#include "midi_bytes.h"
#include "midi_song.h"
#include "test_paths.h"
#include "wav_bytes.h"

using namespace tools_test;
using ambrelink_host::MidiSong;

namespace {

struct Reader {
    const char* name;
    std::function<bool(const std::string&, MidiSong&, std::string&)> read;
};

std::vector<Reader> readers() {
    std::vector<Reader> all = {{"own", ambrelink_host::readMidiFileOwn}};
#ifndef _WIN32
    all.push_back({"libsmf", ambrelink_host::readMidiFileSmf});
#endif
    return all;
}

std::string fileWith(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = testing_support::buildPath("tests/tools/midi_" + name + ".mid");
    writeFile(path, bytes);
    return path;
}

TEST(MidiFile, NotesMessagesAndTempoFromTwoTracksWithRunningStatus) {
    // Track 1: tempo 120, then 60 from tick 960. Track 2: a note written with
    // running status and a note-on of velocity 0 as its end, a held note that
    // the song's end closes, a controller and the wheel.
    const auto path = fileWith("two_tracks", makeMidiFile(480, {{tempoEvent(0, 500000), tempoEvent(960, 1000000)},
                                                                {{0, {0x91, 60, 100}},
                                                                 {480, {60, 0}},
                                                                 {480, {0xB1, 7, 90}},
                                                                 {500, {0xE1, 0x00, 0x40}},
                                                                 {960, {0x92, 64, 80}},
                                                                 {1440, {0xC2, 5}}}}));
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        MidiSong song;
        std::string error;
        ASSERT_TRUE(reader.read(path, song, error)) << error;
        EXPECT_EQ(480, song.ticksPerQuarter);
        ASSERT_EQ(2u, song.notes.size());
        EXPECT_EQ(0, song.notes[0].tick);
        EXPECT_EQ(480, song.notes[0].lengthTicks);
        EXPECT_EQ(1, song.notes[0].channel);
        EXPECT_EQ(60, song.notes[0].key);
        EXPECT_EQ(100, song.notes[0].velocity);
        EXPECT_EQ(960, song.notes[1].tick);
        EXPECT_EQ(480, song.notes[1].lengthTicks) << "ends with the song";
        ASSERT_EQ(3u, song.messages.size());
        EXPECT_EQ(0xB1, song.messages[0].status);
        EXPECT_EQ(0xE1, song.messages[1].status);
        EXPECT_EQ(0x40, song.messages[1].data2);
        EXPECT_EQ(0xC2, song.messages[2].status);
        EXPECT_EQ(5, song.messages[2].data1);
        EXPECT_EQ(1440, song.lastTick);
        EXPECT_DOUBLE_EQ(1.0, song.secondsAt(960));
        EXPECT_DOUBLE_EQ(2.0, song.secondsAt(1440));
        EXPECT_DOUBLE_EQ(2.0, song.lengthSeconds());
    }
}

TEST(MidiFile, ATracksEndLongAfterItsLastNoteIsTheSongsEnd) {
    // A note of one beat, the track's end at beat 10: a song of 5 s at 120
    // beats per minute, which a held note lasts to.
    const auto path = fileWith("late_end", makeMidiFile(480, {{{0, {0x90, 60, 100}}, {480, {0x80, 60, 0}},
                                                               {480, {0x90, 62, 100}}, endOfTrack(4800)}}));
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        MidiSong song;
        std::string error;
        ASSERT_TRUE(reader.read(path, song, error)) << error;
        EXPECT_EQ(4800, song.lastTick);
        EXPECT_DOUBLE_EQ(5.0, song.lengthSeconds());
        ASSERT_EQ(2u, song.notes.size());
        EXPECT_EQ(4320, song.notes[1].lengthTicks);
    }
}

TEST(MidiFile, WhatIsNotAPlayableFileIsRefusedWithItsName) {
    const std::vector<uint8_t> good = makeMidiFile(96, {{{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}});
    std::vector<uint8_t> smpte = good;
    smpte[12] = 0xE7;  // -25 frames per second
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    std::vector<uint8_t> longLength = good;
    longLength[21] = 0x7F;  // the track claims more bytes than the file has
    // Nine of the longest delta times: past 2^31 ticks, which host times
    // cannot hold (and where libsmf's tick count overflows).
    std::vector<MidiFileEvent> farApart;
    for (uint32_t i = 1; i <= 9; ++i) farApart.push_back({i * 0x0FFFFFFFu, {0xB0, 7, 100}});
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
        {"wave", makeWav(WavLayout{}, std::vector<uint8_t>(64, 0))},
        {"empty", {}},
        {"smpte", smpte},
        {"cut", cut},
        {"long_length", longLength},
        {"too_long", makeMidiFile(96, {farApart})},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string path = fileWith("bad_" + name, bytes);
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(name + " through " + reader.name);
            MidiSong song;
            std::string error;
            EXPECT_FALSE(reader.read(path, song, error));
            EXPECT_NE(std::string::npos, error.find(path)) << error;
        }
    }
    MidiSong song;
    std::string error;
    EXPECT_FALSE(ambrelink_host::readMidiFile(testing_support::buildPath("tests/tools/no_such.mid"), song, error));
}

}  // namespace
