// The remote control from a MIDI input device. Natively the stand-in's
// devices play messages into the filter on a callback thread of their own;
// under Wine the machine has no device the filter can open, which shows the
// failure message.
#include "synth_fixture.h"

#include "registry_catalogue.h"
#include "shown_boxes.h"

#include "catalog/library_resources.h"
#include "catalog/midi_defaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#ifndef _WIN32
#include <compat_testing.h>
#endif

namespace {

using namespace synth_testing;
using Lines = std::vector<std::string>;
using testing_support::ShownBoxes;

const testing_support::ShownBox openFailure = testing_support::errorBox(
    "Ambrelink error", "Couldn't open the requested MIDI port. Perhaps it is already in use by another application.");

ambrelink::PluginEntry remoteEntry(int32_t port, int32_t channel, int32_t mode) {
    ambrelink::PluginEntry entry = filter_testing::entryForPlugin("midirecorder", true);
    entry.defMidiPort = port;
    entry.defMidiChan = channel;
    entry.extMidiMode = mode;
    return entry;
}

#ifndef _WIN32
DWORD controller(int channel, int number, int value) {
    return static_cast<DWORD>((0xB0 + channel) | (number << 8) | (value << 16));
}

class MidiRemote : public ::testing::Test {
protected:
    void SetUp() override {
        compat::removeAllMidiInputDevices();
        compat::addMidiInputDevice("Keys");
        compat::addMidiInputDevice("Held elsewhere", true, false);
        ASSERT_TRUE(recorder.ready());
    }
    void TearDown() override { compat::removeAllMidiInputDevices(); }

    // Plays the messages into device 0 and returns the parameters they set.
    Lines play(const std::vector<DWORD>& messages) {
        recorder.clear();
        for (DWORD message : messages) EXPECT_TRUE(compat::sendMidiInput(0, message));
        compat::waitForMidiInput(0);
        return recorder.linesStartingWith("param");
    }

    RecorderLog recorder;
};

TEST_F(MidiRemote, ModeOneMapsControllersOnItsChannelToParameters) {
    ambrelink::PluginEntry entry = remoteEntry(0, 0, 1);
    filter_testing::MadeFilter filter(entry);
    ASSERT_TRUE(filter->midiInput.isOpen());
    EXPECT_NE(GetCurrentThreadId(), compat::midiInputThreadId(0)) << "callbacks come on a thread of their own";
    EXPECT_EQ((Lines{"param 6 1"}), play({controller(0, 7, 127), controller(0, 0, 64), controller(1, 7, 127),
                                          static_cast<DWORD>(0x90 | (7 << 8) | (100 << 16))}));
    filter->midiInput.chooseChannel(1);
    EXPECT_EQ((Lines{"param 9 0"}), play({controller(0, 7, 127), controller(1, 10, 0)}));
}

TEST_F(MidiRemote, ModeTwoAssemblesTheParameterNumberFirst) {
    ambrelink::PluginEntry entry = remoteEntry(0, 0, 2);
    filter_testing::MadeFilter filter(entry);
    ASSERT_TRUE(filter->midiInput.isOpen());
    EXPECT_EQ(Lines{}, play({controller(0, 6, 64)})) << "no number yet";
    EXPECT_EQ((Lines{"param 130 0.5", "param 130 0.992188", "param 133 0.5"}),
              play({controller(0, 99, 1), controller(0, 98, 2), controller(0, 6, 64), controller(0, 6, 127),
                    controller(0, 38, 5), controller(0, 98, 5), controller(0, 6, 64)}));
    // A registered parameter number ends the choice: its data entry is not ours.
    EXPECT_EQ(Lines{}, play({controller(0, 101, 0), controller(0, 100, 0), controller(0, 6, 2)}));
    EXPECT_EQ((Lines{"param 4 0.25"}), play({controller(0, 98, 4), controller(0, 6, 32)}));
}

TEST_F(MidiRemote, OtherModesAndChannelsOutsideTheRangeIgnoreEverything) {
    for (auto [channel, mode] : {std::pair{0, 0}, {0, 3}, {16, 1}, {-1, 1}}) {
        SCOPED_TRACE("channel " + std::to_string(channel) + ", mode " + std::to_string(mode));
        ambrelink::PluginEntry entry = remoteEntry(0, channel, mode);
        filter_testing::MadeFilter filter(entry);
        ASSERT_TRUE(filter->midiInput.isOpen());
        // Channel 16 would make 0xC0, a program change, look like its controller.
        EXPECT_EQ(Lines{}, play({controller(0, 7, 127), static_cast<DWORD>(0xC0 | (7 << 8)), controller(15, 7, 1),
                                 static_cast<DWORD>(0xAF | (7 << 8) | (9 << 16))}));
    }
}

TEST_F(MidiRemote, ADeviceHeldElsewhereShowsTheMessageAndStaysClosed) {
    ShownBoxes shown;
    ambrelink::PluginEntry entry = remoteEntry(1, 0, 1);
    filter_testing::MadeFilter filter(entry);
    EXPECT_FALSE(filter->midiInput.isOpen());
    EXPECT_EQ(nullptr, filter->midiInput.handle());
    EXPECT_EQ(1, filter->midiInput.port()) << "still shown as chosen";
    EXPECT_EQ(std::vector<testing_support::ShownBox>{openFailure}, shown.boxes());

    // Choosing no device afterwards closes nothing and opens nothing.
    filter->midiInput.choosePort(-1);
    EXPECT_EQ(1u, shown.boxes().size());
    EXPECT_FALSE(filter->midiInput.isOpen());
    // Choosing the free device opens it.
    filter->midiInput.choosePort(0);
    EXPECT_TRUE(filter->midiInput.isOpen());
    EXPECT_EQ((Lines{"param 0 1"}), play({controller(0, 1, 127)}));
}

TEST_F(MidiRemote, TheDeviceOfTheStoredNameIsChosenWhereverItIsNumberedNow) {
    // "Keys" was device 0 when it was chosen; a device added since comes first.
    compat::removeAllMidiInputDevices();
    compat::addMidiInputDevice("Pads");
    compat::addMidiInputDevice("Keys");
    ambrelink::releaseMidiInputNames();  // the library reads the devices afresh
    struct Case {
        const char* storedName;
        int32_t opened;
    };
    auto expectOpened = [](const char* storedName, int32_t opened) {
        SCOPED_TRACE(storedName);
        ambrelink::PluginEntry entry = remoteEntry(0, 0, 1);
        std::snprintf(entry.defMidiPortName, sizeof entry.defMidiPortName, "%s", storedName);
        filter_testing::MadeFilter filter(entry);
        EXPECT_EQ(opened, filter->midiInput.port()) << "a name not present leaves the stored number";
        EXPECT_TRUE(filter->midiInput.isOpen());
    };
    for (const Case& test : {Case{"Keys", 1}, Case{"Gone", 0}, Case{"", 0}}) expectOpened(test.storedName, test.opened);

    // Choosing a device stores its name with its number.
    testing_support::RegistryCatalogue catalogue;
    catalogue.add({"FLTTEST", "{A1B2C3D4-1111-4222-8333-444455556601}", "{A1B2C3D4-1111-4222-8333-444455556602}",
                   "Filter Test Plug-in", recorder.path});
    ambrelink::PluginEntry entry = remoteEntry(0, 0, 1);
    ambrelink::storeDefaultMidiPort(entry, 1);
    EXPECT_STREQ("Keys", entry.defMidiPortName);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink\\Plug-Ins\\FLTTEST", 0,
                                           KEY_READ, &key));
    char stored[128] = {};
    DWORD bytes = sizeof stored;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "defMidiPortName", nullptr, nullptr, reinterpret_cast<BYTE*>(stored),
                                              &bytes));
    EXPECT_STREQ("Keys", stored);
    RegCloseKey(key);
    ambrelink::storeDefaultMidiPort(entry, -1);
    EXPECT_STREQ("", entry.defMidiPortName);

    // A device plugged in while the library is loaded, after it read the
    // names: the device of the name is found where it is now.
    compat::removeAllMidiInputDevices();
    for (const char* device : {"Pads", "Drums", "Keys"}) compat::addMidiInputDevice(device);
    expectOpened("Keys", 2);
    ambrelink::releaseMidiInputNames();
}

TEST_F(MidiRemote, TheDeviceIsClosedBeforeTheFilterGoes) {
    {
        ambrelink::PluginEntry entry = remoteEntry(0, 0, 1);
        filter_testing::MadeFilter filter(entry);
        ASSERT_TRUE(filter->midiInput.isOpen());
        filter->midiInput.choosePort(0);  // reopening the same device works
        ASSERT_TRUE(filter->midiInput.isOpen());
    }
    EXPECT_FALSE(compat::sendMidiInput(0, controller(0, 7, 127)));
    ambrelink::PluginEntry none = remoteEntry(-1, 0, 1);
    filter_testing::MadeFilter filter(none);
    EXPECT_FALSE(filter->midiInput.isOpen());
}

// The page switches devices, and the filter goes, while a player keeps
// sending into both devices: nothing reaches a closed port or a filter
// that is gone (the sanitizers watch), and the last device chosen plays.
TEST_F(MidiRemote, PortChangesAndTheFilterGoingWhileMessagesArrive) {
    compat::addMidiInputDevice("Pads");  // device 2
    std::atomic<bool> playing{false};
    std::thread player;
    auto play = [&] {
        playing.store(true);
        player = std::thread([&] {
            for (int i = 0; playing.load(); ++i) {
                compat::sendMidiInput(0, controller(0, 1 + i % 8, i % 128));
                compat::sendMidiInput(2, controller(0, 1 + i % 8, i % 128));
            }
        });
    };
    auto stop = [&] {
        playing.store(false);
        player.join();
    };
    {
        ambrelink::PluginEntry entry = remoteEntry(0, 0, 1);
        filter_testing::MadeFilter filter(entry);
        play();
        for (int round = 0; round < 50; ++round) {
            filter->midiInput.choosePort(round % 2 ? 2 : 0);
            EXPECT_TRUE(filter->midiInput.isOpen());
        }
        stop();
        // The last round chose device 2.
        compat::waitForMidiInput(2);
        recorder.clear();
        ASSERT_TRUE(compat::sendMidiInput(2, controller(0, 100, 127)));
        compat::waitForMidiInput(2);
        EXPECT_EQ((Lines{"param 99 1"}), recorder.linesStartingWith("param"));
        play();
    }
    stop();
}
#endif

TEST(MidiRemoteFailure, ADeviceThatCannotBeOpenedShowsTheMessage) {
    ShownBoxes shown;
    {
        ambrelink::PluginEntry entry = remoteEntry(static_cast<int32_t>(midiInGetNumDevs()), 0, 1);
        filter_testing::MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        EXPECT_FALSE(filter->midiInput.isOpen());
    }
    EXPECT_EQ(std::vector<testing_support::ShownBox>{openFailure}, shown.boxes());
}

}  // namespace
