// ISynthDriver and ISynthControl beyond the translation itself: the host's
// clock and its references, short messages with their bank selects and
// offsets, the methods' refusals, banks and the name lists they hand out.
#include "synth_fixture.h"

#include "synth/instrument_path.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

namespace {

using namespace synth_testing;
using namespace ambrelink;
using Lines = std::vector<std::string>;
using filter_testing::Placement;

TEST(SynthClock, ConnectKeepsOnlyTheReferenceItTookAndLetsGoOfEveryOldOne) {
    Instrument synth;
    ASSERT_TRUE(synth.ready());
    TestClock first, second;
    EXPECT_EQ(E_POINTER, synth.driver->Connect(nullptr));
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(S_OK, synth.driver->Connect(&first));
        EXPECT_EQ(2, first.references);
        ASSERT_EQ(S_OK, synth.driver->Disconnect());
        EXPECT_EQ(1, first.references);
    }
    ASSERT_EQ(S_OK, synth.driver->Connect(&first));
    ASSERT_EQ(S_OK, synth.driver->Connect(&second));
    EXPECT_EQ(1, first.references) << "a second Connect releases the first clock";
    EXPECT_EQ(2, second.references);

    // An object that is no clock: its answer comes back and the translator
    // is left without one (every time converts to 0).
    TestClock notAClock;
    notAClock.answers = false;
    EXPECT_EQ(E_NOINTERFACE, synth.driver->Connect(&notAClock));
    EXPECT_EQ(1, second.references);
    EXPECT_EQ(1, notAClock.references);
    EXPECT_EQ(0, synth.filter().instrument.translator.toSamples(5000));
}

TEST(SynthClock, AFilterReleasedWhileConnectedGivesTheClockBack) {
    TestClock clock;
    {
        Instrument synth;
        ASSERT_TRUE(synth.ready());
        ASSERT_EQ(S_OK, synth.driver->Connect(&clock));
        synth.driver->Release();
        synth.driver = nullptr;  // the fixture would disconnect
    }
    EXPECT_EQ(1, clock.references);
}

TEST(SynthClock, HostTimesBecomeSamplesAtTheStreamsRate) {
    Instrument synth("midirecorder", 44100);
    ASSERT_TRUE(synth.ready());
    TestClock clock;
    clock.millisecondsPerUnit = 10;
    synth.startWith(clock);
    // 25 units = 250 ms = 11025 samples; -3 units = -1323 samples.
    EXPECT_EQ(11025, synth.filter().instrument.translator.toSamples(25));
    EXPECT_EQ(-1323, synth.filter().instrument.translator.toSamples(-3));
    ASSERT_EQ(S_OK, synth.driver->Start(2));
    EXPECT_EQ(882, synth.filter().instrument.sampleClock);
    EXPECT_EQ(0, synth.filter().instrument.freeRunning);
}

class ShortMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(synth.ready());
        synth.startWith(clock);
    }
    TestClock clock;
    Instrument synth;
    TestMessageList messages;
};

TEST_F(ShortMessages, BankSelectsAreKeptForTheNextProgramChangeAndNeverSent) {
    messages.add(1, 0xB0, 0, 9);
    messages.add(2, 0xB0, 32, 2);
    messages.add(3, 0xC3, 7, 0);
    messages.add(4, 0xB1, 7, 100);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
    EXPECT_EQ((Lines{"midi 4 b1 07 64"}), synth.play(512));
    EXPECT_EQ(2, synth.filter().instrument.currentBank);
    pumpMessagesFor(150);
    EXPECT_EQ((Lines{"program 263"}), synth.recorder.linesStartingWith("program"));
}

TEST_F(ShortMessages, NotesTakeTheOffsetsExceptAVelocityOfZero) {
    ASSERT_EQ(S_OK, synth.control(synthControlKeyOffsetB, 0, 2));
    ASSERT_EQ(S_OK, synth.control(synthControlVelocityOffsetA, 0, 100));
    messages.add(1, 0x90, 60, 50);
    messages.add(2, 0x90, 60, 0);
    messages.add(3, 0x81, 126, 64);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
    EXPECT_EQ((Lines{"midi 1 90 3e 7f", "midi 2 90 3e 00", "midi 3 81 7f 40"}), synth.play(512));
}

TEST_F(ShortMessages, AreNeverPlacedBeforeTheClockAndFollowTheLastStopWhileFreeRunning) {
    synth.play(512);
    messages.add(100, 0xB0, 1, 1);  // already past
    messages.add(600, 0xB0, 1, 2);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
    EXPECT_EQ((Lines{"midi 0 b0 01 01", "midi 88 b0 01 02"}), synth.play(512));

    ASSERT_EQ(S_OK, synth.driver->Stop(1030));
    EXPECT_EQ((Lines{"midi 6 b0 40 00", "midi 6 b0 7b 00"}), synth.play(512));
    // Free-running now: host time 1030 is the start of the next buffer, 1040 ten samples in.
    messages.messages.clear();
    messages.add(1030, 0xB0, 2, 1);
    messages.add(1040, 0xB0, 2, 2);
    messages.add(900, 0xB0, 2, 3);
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
    EXPECT_EQ((Lines{"midi 0 b0 02 01", "midi 0 b0 02 03", "midi 10 b0 02 02"}), synth.play(512));
}

TEST_F(ShortMessages, AFailedFetchEndsTheBatchAndKeepsWhatCameBefore) {
    messages.add(1, 0xB0, 1, 1);
    messages.add(2, 0xB0, 1, 2);
    messages.add(3, 0xB0, 1, 3);
    messages.failAt = 1;
    ASSERT_EQ(S_OK, synth.driver->SendShortMessages(0, &messages));
    EXPECT_EQ((Lines{"midi 1 b0 01 01"}), synth.play(512));
    EXPECT_EQ(E_POINTER, synth.driver->SendShortMessages(0, nullptr));
}

TEST(SynthEvents, AFailedCopySkipsThatEventAndUnusedKindsAreDropped) {
    TestClock clock;
    Instrument synth;
    ASSERT_TRUE(synth.ready());
    synth.startWith(clock);
    TestEventList list;
    list.events = {noteEvent(1, 60, 100, 0), noteEvent(2, 61, 100, 0), eventOf(9, 3, 1, 2), eventOf(16, 4, 1, 2),
                   noteEvent(5, 62, 100, 0)};
    list.failing = {1};
    ASSERT_EQ(S_OK, synth.driver->SendEvents(0, 0, 0, &list));
    EXPECT_EQ((Lines{"midi 1 90 3c 64", "midi 1 80 3c 00", "midi 5 90 3e 64", "midi 5 80 3e 00"}), synth.play(512));

    list.countFails = true;
    EXPECT_EQ(S_OK, synth.driver->SendEvents(0, 0, 0, &list));
    EXPECT_EQ(Lines{}, synth.play(512));
    EXPECT_EQ(E_POINTER, synth.driver->SendEvents(0, 0, 0, nullptr));
    EXPECT_EQ(E_POINTER, synth.controlFace->Control(nullptr));
    EXPECT_EQ(S_OK, synth.control(9, 0, 1)) << "an unknown command does nothing";
}

TEST(SynthAnswers, FixedAnswersAndRanges) {
    Instrument synth;
    ASSERT_TRUE(synth.ready());
    struct Case {
        LONG bank, program;
        HRESULT a, b;
    };
    for (const Case& test : {Case{16384, 0, E_INVALIDARG, E_INVALIDARG}, Case{-1, -1, S_FALSE, S_OK},
                             Case{0x3FFF, 127, S_FALSE, S_OK}, Case{0, 128, E_INVALIDARG, E_INVALIDARG},
                             Case{-2, 0, E_INVALIDARG, E_INVALIDARG}}) {
        EXPECT_EQ(test.a, synth.driver->QueryProgramA(test.bank, test.program)) << test.bank << " " << test.program;
        EXPECT_EQ(test.b, synth.driver->QueryProgramB(test.bank, test.program)) << test.bank << " " << test.program;
    }
    EXPECT_EQ(S_FALSE, synth.driver->NotSupportedA(1, 2, 3));
    EXPECT_EQ(S_FALSE, synth.driver->NotSupportedB(1));
    EXPECT_EQ(S_FALSE, synth.driver->NotSupportedC(1));
}

// The spy as an instrument, with the given program and parameter settings.
struct SpyInstrument {
    explicit SpyInstrument(const std::string& settings, Placement placement = Placement::inProcess) {
        spy.reset("askinentry=0 " + settings);
        synth = std::make_unique<Instrument>("spy", 1000, placement);
    }
    filter_testing::SpyLog spy;
    std::unique_ptr<Instrument> synth;
};

std::string titleOf(IProgramNameList* list) {
    char title[300];
    list->GetTitle(title, sizeof title);
    return title;
}

// Every name of a list, walked the way a host walks it.
Lines namesOf(IProgramNameList* list) {
    Lines names;
    void* position = nullptr;
    list->GetFirstPosition(&position);
    char name[300];
    LONG index = -1;
    for (LONG expected = 0; list->GetNext(&position, &index, name, sizeof name) == S_OK; ++expected) {
        EXPECT_EQ(expected, index);
        names.push_back(name);
    }
    return names;
}

IProgramNameList* nameList(IUnknown* handed) {
    IProgramNameList* list = nullptr;
    if (handed) {
        EXPECT_EQ(S_OK, handed->QueryInterface(IID_IProgramNameList, reinterpret_cast<void**>(&list)));
        EXPECT_EQ(1u, handed->Release()) << "handed out with one reference";
    }
    return list;
}

TEST(SynthBanks, TheBankCountFollowsTheProgramCount) {
    for (auto [programs, banks] : {std::pair{0, 1}, {1, 1}, {128, 1}, {129, 2}, {256, 2}, {257, 3}}) {
        SpyInstrument spy("programs=" + std::to_string(programs));
        ASSERT_TRUE(spy.synth->ready());
        LONG* numbers = nullptr;
        LONG count = 0;
        ASSERT_EQ(S_OK, spy.synth->driver->GetBanks(&numbers, &count));
        ASSERT_EQ(banks, count) << programs;
        for (LONG i = 0; i < count; ++i) EXPECT_EQ(i, numbers[i]);
        CoTaskMemFree(numbers);
        EXPECT_EQ(E_POINTER, spy.synth->driver->GetBanks(nullptr, &count));
        EXPECT_EQ(E_POINTER, spy.synth->driver->GetBanks(&numbers, nullptr));
    }
}

// The name lists are the same with the plug-in in a bridge: its names
// cross, and what it writes past the buffer is cut as in process.
class SynthNameLists : public ::testing::TestWithParam<Placement> {};

TEST_P(SynthNameLists, ProgramNamesComeBankByBank) {
    SpyInstrument spy("programs=129", GetParam());
    EXPECT_EQ(GetParam() != Placement::inProcess, spy.synth->filter().host->isBridged());
    ASSERT_TRUE(spy.synth->ready());
    ISynthDriver* driver = spy.synth->driver;
    IUnknown* handed = nullptr;
    ASSERT_EQ(S_OK, driver->GetProgramNames(-1, &handed));
    IProgramNameList* bank0 = nameList(handed);
    EXPECT_EQ("Bank 0", titleOf(bank0));
    Lines names = namesOf(bank0);
    ASSERT_EQ(128u, names.size());
    EXPECT_EQ("Spy 0", names[0]);
    EXPECT_EQ("Spy 127", names[127]);
    bank0->Release();

    ASSERT_EQ(S_OK, driver->GetProgramNames(1, &handed));
    IProgramNameList* bank1 = nameList(handed);
    EXPECT_EQ("Bank 1", titleOf(bank1));
    EXPECT_EQ((Lines{"Spy 128"}), namesOf(bank1));
    bank1->Release();

    handed = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(S_FALSE, driver->GetProgramNames(2, &handed));
    EXPECT_EQ(nullptr, handed);
    EXPECT_EQ(S_FALSE, driver->GetProgramNames(-2, &handed));
    EXPECT_EQ(E_POINTER, driver->GetProgramNames(0, nullptr));
}

TEST_P(SynthNameLists, ProgramNamesLongerThanTheInterfaceAllowsAreCut) {
    // The plug-in writes 100 characters where 24 are allowed: they land in
    // room kept for that, and the names keep their first 63.
    SpyInstrument spy("programs=2 longtexts=1", GetParam());
    ASSERT_TRUE(spy.synth->ready());
    IUnknown* handed = nullptr;
    ASSERT_EQ(S_OK, spy.synth->driver->GetProgramNames(0, &handed));
    IProgramNameList* list = nameList(handed);
    EXPECT_EQ((Lines{std::string(63, 'G'), std::string(63, 'G')}), namesOf(list));
    list->Release();
}

TEST(SynthBanks, TheBankJustPastAWholeLastBankIsEmpty) {
    SpyInstrument spy("programs=256");
    ASSERT_TRUE(spy.synth->ready());
    IUnknown* handed = nullptr;
    ASSERT_EQ(S_OK, spy.synth->driver->GetProgramNames(2, &handed));
    IProgramNameList* list = nameList(handed);
    EXPECT_EQ("Bank 2", titleOf(list));
    EXPECT_EQ(Lines{}, namesOf(list));
    list->Release();
}

TEST_P(SynthNameLists, ParameterNamesListThePluginsParametersUnderItsLibraryPath) {
    struct Case {
        const char* settings;
        Lines names;
    };
    const Case cases[] = {
        {"params=3", {"P0", "P1", "P2"}},
        {"params=2 paramnames=1", {"", ""}},                                      // the plug-in wrote nothing
        {"params=1 paramnames=2", {std::string(63, 'N')}},                        // nor ended its text
        {"params=2 programs=0 longtexts=1", {std::string(63, 'N'), std::string(63, 'N')}},  // 100 characters, cut
        {"params=-3", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.settings);
        SpyInstrument spy(test.settings, GetParam());
        ASSERT_TRUE(spy.synth->ready());
        IUnknown* handed = nullptr;
        ASSERT_EQ(S_OK, spy.synth->driver->GetParameterNames(&handed));
        IProgramNameList* list = nameList(handed);
        EXPECT_EQ(std::string(spy.synth->entry.FullPath), titleOf(list));
        EXPECT_EQ(test.names, namesOf(list));
        LONG count = -1;
        list->GetCount(&count);
        EXPECT_EQ(static_cast<LONG>(test.names.size()), count);
        list->Release();
        EXPECT_EQ(E_POINTER, spy.synth->driver->GetParameterNames(nullptr));
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, SynthNameLists, ::testing::ValuesIn(testing_support::allPlacements()),
                         ::testing::PrintToStringParamName());

}  // namespace
