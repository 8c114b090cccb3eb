// Every way a host ends playback or changes what plays ends the notes the
// instrument holds: a stop, a stop with a start right behind it, a jump, the
// end of streaming, a stop with the sustain pedal down, a source muted while
// its note sounds, a transposition while a note is held. The recorder shows
// what the plug-in was told (read as a strict instrument that only a
// note-off ends, and only once the pedal is up); Kars and ZynAddSubFX show
// what a user hears: silence once the notes have died away.
#include "synth_fixture.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

namespace {

// Before main: for this program the spy and the recorder log where the test
// reads them, also when the host drives them in a bridge.
const bool logsShared = testing_support::sharePluginLogsWithBridges();

using namespace synth_testing;
using namespace ambrelink;
using Lines = std::vector<std::string>;
using filter_testing::Placement;

constexpr DWORD rate = 44100;
constexpr int32_t bufferFrames = 512;

// The notes a strict instrument still sounds after hearing these events: a
// note-on starts a key, only its note-off ends it, and while the sustain
// pedal (controller 64) is down an ended key sounds on until the pedal
// comes up. All Notes Off is not heeded, as by instruments that ignore it.
class StrictInstrument {
public:
    void hear(const Lines& lines) {
        for (const std::string& line : lines) {
            unsigned offset, status, data1, data2;
            if (std::sscanf(line.c_str(), "midi %u %x %x %x", &offset, &status, &data1, &data2) != 4) continue;
            const unsigned channel = status & 0x0F, kind = status & 0xF0;
            const auto key = std::make_pair(channel, data1);
            if (kind == 0x90 && data2 > 0) {
                down.insert(key);
                sustained.erase(key);
            } else if (kind == 0x80 || kind == 0x90) {
                if (down.erase(key) && pedal.count(channel)) sustained.insert(key);
            } else if (kind == 0xB0 && data1 == 64) {
                if (data2 >= 64) {
                    pedal.insert(channel);
                } else {
                    pedal.erase(channel);
                    for (auto it = sustained.begin(); it != sustained.end();)
                        it = it->first == channel ? sustained.erase(it) : std::next(it);
                }
            }
        }
    }
    // "channel:key" of every note still sounding.
    Lines sounding() const {
        Lines keys;
        for (const auto& set : {down, sustained})
            for (const auto& [channel, key] : set) keys.push_back(std::to_string(channel) + ":" + std::to_string(key));
        return keys;
    }

private:
    std::set<std::pair<unsigned, unsigned>> down, sustained;
    std::set<unsigned> pedal;
};

// An instrument filter at 44.1 kHz streaming float stereo, driven through
// its soft-synth faces with a host clock of one millisecond per unit.
class Rig {
public:
    explicit Rig(const PluginEntry& instrument) : entry(instrument), made(entry) {
        if (!made.made()) return;
        filter_testing::useFormat(*made, WAVE_FORMAT_IEEE_FLOAT, 2, rate);
        made.base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver));
        made.base->QueryInterface(IID_ISynthControl, reinterpret_cast<void**>(&control));
        made->StartStreaming();
        if (driver) {
            EXPECT_EQ(S_OK, driver->Connect(&clock));
            EXPECT_EQ(S_OK, driver->Start(0));
        }
    }
    ~Rig() {
        if (made.made()) made->StopStreaming();
        if (driver) {
            driver->Disconnect();
            driver->Release();
        }
        if (control) control->Release();
    }
    bool ready() const { return made.made() && made->host && made->host->isLoaded() && driver && control; }
    AdapterFilter& filter() { return *made; }

    // Buffers until `milliseconds` more have played; their left channel is kept.
    void play(int milliseconds) {
        const int64_t until = played + static_cast<int64_t>(milliseconds) * rate / 1000;
        while (played < until) playBuffer(bufferFrames);
    }
    void playBuffer(int32_t frames) {
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 8, 0);
        ASSERT_EQ(S_OK, filter_testing::transformBytes(*made, bytes));
        const std::vector<float> samples = filter_testing::samplesOf<float>(bytes);
        for (size_t i = 0; i < samples.size(); i += 2) left.push_back(samples[i]);
        played += frames;
    }
    void notes(const std::vector<HostEventRecord>& events, LONG source = 0) {
        TestEventList list;
        list.events = events;
        ASSERT_EQ(S_OK, driver->SendEvents(0, 0, source, &list));
    }
    void message(LONG time, BYTE status, BYTE data1, BYTE data2, LONG source = 0) {
        TestMessageList list;
        list.add(time, status, data1, data2);
        ASSERT_EQ(S_OK, driver->SendShortMessages(source, &list));
    }
    void command(LONG command, LONG source, BYTE setBits, BYTE clearBits = 0) {
        SynthControlCommand order{command, source, setBits, clearBits};
        ASSERT_EQ(S_OK, control->Control(&order));
    }
    // The loudest sample of the last `milliseconds` played.
    double peakOfLast(int milliseconds) const {
        const size_t count = std::min<size_t>(left.size(), static_cast<size_t>(milliseconds) * rate / 1000);
        double peak = 0.0;
        for (size_t i = left.size() - count; i < left.size(); ++i) peak = std::max(peak, std::fabs(double(left[i])));
        return peak;
    }
    double peakBetween(int fromMs, int toMs) const {
        double peak = 0.0;
        for (size_t i = size_t(fromMs) * rate / 1000; i < size_t(toMs) * rate / 1000 && i < left.size(); ++i)
            peak = std::max(peak, std::fabs(double(left[i])));
        return peak;
    }

    TestClock clock;
    PluginEntry entry;
    filter_testing::MadeFilter made;
    ISynthDriver* driver = nullptr;
    ISynthControl* control = nullptr;
    std::vector<float> left;
    int64_t played = 0;
};

// Three long notes, on channels 1, 2 and 10.
void threeLongNotes(Rig& rig) {
    rig.notes({noteEvent(10, 60, 100, 3000, 0), noteEvent(10, 64, 100, 3000, 1), noteEvent(10, 36, 100, 3000, 9)});
    rig.play(100);
}

struct Ending {
    const char* name;
    std::function<void(Rig&)> play;  // ends with at least 1.5 s played since the notes should have ended
};

const Ending endings[] = {
    {"Stop",
     [](Rig& rig) {
         threeLongNotes(rig);
         rig.driver->Stop(150);
         rig.play(1600);
     }},
    {"Stop and Start at once, before the stop plays",
     [](Rig& rig) {
         threeLongNotes(rig);
         rig.driver->Stop(400);
         rig.driver->Start(400);
         rig.play(1500);
     }},
    {"Jump back",
     [](Rig& rig) {
         threeLongNotes(rig);
         rig.driver->Jump(0, 150);
         rig.play(1600);
     }},
    {"StopStreaming, then streaming again",
     [](Rig& rig) {
         threeLongNotes(rig);
         rig.filter().StopStreaming();
         rig.filter().StartStreaming();
         rig.driver->Start(1000);
         rig.play(1500);
     }},
    {"Stop with the sustain pedal down, then a note after the restart",
     [](Rig& rig) {
         rig.message(5, 0xB0, 64, 127);
         threeLongNotes(rig);
         rig.driver->Stop(150);
         rig.play(100);
         rig.driver->Start(1000);
         rig.notes({noteEvent(1050, 67, 100, 100, 0)});
         rig.play(1600);
     }},
    {"A source muted while its note sounds",
     [](Rig& rig) {
         rig.message(20, 0x90, 70, 100, 7);
         rig.play(100);
         rig.command(synthControlMute, 7, 1);
         rig.message(200, 0x90, 70, 0, 7);
         rig.play(1600);
     }},
    {"A transposition while a note is held",
     [](Rig& rig) {
         rig.message(20, 0x90, 60, 100);
         rig.play(100);
         rig.command(synthControlKeyOffsetA, 0, 12);
         rig.message(200, 0x80, 60, 0);
         rig.play(1600);
     }},
};

// An instrument in a bridge hears the same events, each with its buffer:
// its rows take the endings that differ in what crosses (the notes and
// their ends, the pedal, a whole new stream).
bool takesBridgedRow(const Ending& ending) {
    const std::string name = ending.name;
    return name == "Stop" || name == "StopStreaming, then streaming again" ||
           name.rfind("Stop with the sustain pedal down", 0) == 0;
}

std::vector<const Ending*> endingsFor(Placement placement) {
    std::vector<const Ending*> chosen;
    for (const Ending& ending : endings)
        if (placement == Placement::inProcess || takesBridgedRow(ending)) chosen.push_back(&ending);
    return chosen;
}

class NotesEndPlaced : public ::testing::TestWithParam<Placement> {};

TEST_P(NotesEndPlaced, TheRecorderIsToldToEndEveryNote) {
    RecorderLog recorder;
    ASSERT_TRUE(recorder.ready());
    for (const Ending* ending : endingsFor(GetParam())) {
        SCOPED_TRACE(ending->name);
        Rig rig(filter_testing::placedEntry("midirecorder", GetParam(), true));
        ASSERT_TRUE(rig.ready());
        EXPECT_EQ(GetParam() != Placement::inProcess, rig.filter().host->isBridged());
        recorder.clear();
        ending->play(rig);
        StrictInstrument instrument;
        instrument.hear(recorder.linesStartingWith("midi"));
        EXPECT_FALSE(recorder.linesStartingWith("midi").empty());
        EXPECT_EQ(Lines{}, instrument.sounding());
    }
}

// Nothing else ends them: a host's buffers that come shorter now and then
// (the last one before a loop point or a stop, say) leave the notes
// sounding, in the sine and in a real instrument alike.
TEST(NotesEnd, ShorterBuffersEndNothing) {
    std::vector<std::string> instruments{testing_support::pluginPath("sine")};
#ifndef _WIN32
    for (const char* path : {"/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/Nekobi-vst.so"})
        if (std::ifstream(path)) instruments.push_back(path);
#endif
    for (const std::string& path : instruments) {
        SCOPED_TRACE(path);
        Rig rig(filter_testing::entryFor(path, true));
        ASSERT_TRUE(rig.ready());
        rig.notes({noteEvent(10, 57, 100, 1500)});
        rig.play(100);
        for (int32_t frames : {300, 7, 1, 512, 13, 511, 512}) rig.playBuffer(frames);
        rig.play(600);
        int silentFrom = 50;
        while (silentFrom < 700 && rig.peakBetween(silentFrom, silentFrom + 50) > 1e-3) silentFrom += 50;
        EXPECT_EQ(700, silentFrom) << "the note falls silent at " << silentFrom << " ms";
    }
}

// What a user hears: each ending through an instrument that sounds, sound
// while the notes play and silence in the last half second.
void expectSilenceAfterEachEnding(const PluginEntry& instrument, Placement placement) {
    if (!std::ifstream(instrument.FullPath)) GTEST_SKIP() << instrument.FullPath << " is not installed";
    for (const Ending* ending : endingsFor(placement)) {
        SCOPED_TRACE(ending->name);
        Rig rig(instrument);
        ASSERT_TRUE(rig.ready());
        ending->play(rig);
        EXPECT_GT(rig.peakBetween(20, 100), 1e-3) << "the notes sound";
        EXPECT_LT(rig.peakOfLast(500), 1e-4) << "the last half second is silent";
    }
}

// Our sine instrument, which ends a note only at its note-off or All Notes Off.
TEST_P(NotesEndPlaced, TheSineInstrumentFallsSilent) {
    expectSilenceAfterEachEnding(filter_testing::placedEntry("sine", GetParam(), true), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Placements, NotesEndPlaced, ::testing::ValuesIn(testing_support::allPlacements()),
                         ::testing::PrintToStringParamName());

#ifndef _WIN32
PluginEntry installed(const char* path, Placement placement) {
    PluginEntry entry = filter_testing::entryFor(path, true);
    entry.bridge = placement == Placement::bridged ? 1 : 0;
    return entry;
}

TEST(NotesEnd, KarsFallsSilent) {
    for (Placement placement : testing_support::allPlacements()) {
        SCOPED_TRACE(::testing::PrintToString(placement));
        expectSilenceAfterEachEnding(installed("/usr/lib/vst/Kars-vst.so", placement), placement);
    }
}
TEST(NotesEnd, ZynAddSubFXFallsSilent) {
    expectSilenceAfterEachEnding(installed("/usr/lib/vst/ZynAddSubFX.so", Placement::inProcess), Placement::inProcess);
}
#endif

}  // namespace
