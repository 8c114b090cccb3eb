// The instrument path's three kinds of threads at once, for the thread
// sanitizer: the stand-in MIDI device's callback thread setting parameters
// from a controller stream, a host thread driving ISynthDriver and
// ISynthControl (events, short messages, jumps, clock and transport changes,
// mutes, name lists), and the streaming thread running Transform with the
// MIDI block; and pins connecting and streaming while a host thread sends.
// Nothing may race or take locks in opposite orders, and every buffer must
// still come back.
#include "synth_fixture.h"
#include "stream_chain.h"

#include <compat_testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace synth_testing;
using namespace ambrelink;

TEST(SynthConcurrency, MidiInputHostCallsAndStreamingRunTogether) {
    compat::removeAllMidiInputDevices();
    compat::addMidiInputDevice("Keys");
    PluginEntry entry = filter_testing::entryForPlugin("midirecorder", true);
    entry.defMidiPort = 0;
    entry.extMidiMode = 1;
    TestClock clock;
    {
        Instrument synth;
        // The fixture's filter has no port; this one listens to device 0.
        filter_testing::MadeFilter remote(entry);
        ASSERT_TRUE(synth.ready());
        ASSERT_TRUE(remote->midiInput.isOpen());
        synth.startWith(clock);
        filter_testing::useFormat(*remote, WAVE_FORMAT_IEEE_FLOAT, 2, 1000);
        ISynthDriver* remoteDriver = nullptr;
        ASSERT_EQ(S_OK, remote.base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&remoteDriver)));
        ASSERT_EQ(S_OK, remoteDriver->Connect(&clock));
        ASSERT_EQ(S_OK, remoteDriver->Start(0));
        remote->StartStreaming();

        std::atomic<bool> running{true};
        std::atomic<int> buffers{0};
        std::thread streaming([&] {
            std::vector<uint8_t> bytes(256 * 8, 0);
            while (running.load()) {
                for (AdapterFilter* filter : {&synth.filter(), &*remote}) {
                    filter_testing::BufferSample sample(bytes);
                    EXPECT_EQ(S_OK, filter->Transform(&sample));
                }
                buffers.fetch_add(1);
            }
        });
        std::thread host([&] {
            TestMessageList messages;
            for (int round = 0; round < 300; ++round) {
                for (ISynthDriver* driver : {synth.driver, remoteDriver}) {
                    const LONG now = static_cast<LONG>(round * 256);
                    TestEventList events;
                    events.events = {noteEvent(now + 10, 60, 100, 50), parameterEvent(hostEventNonRegisteredParameter,
                                                                                      now + 20, 5, 0x1000)};
                    EXPECT_EQ(S_OK, driver->SendEvents(0, 0, round % 3, &events));
                    messages.messages.clear();
                    messages.add(now + 30, 0xB0, 7, static_cast<BYTE>(round & 0x7F));
                    EXPECT_EQ(S_OK, driver->SendShortMessages(round % 3, &messages));
                    if (round % 50 == 49) {
                        EXPECT_EQ(S_OK, driver->Jump(now + 1000, now + 40));
                    }
                    // The host changes its clock and its transport while the graph streams.
                    if (round % 37 == 36) {
                        EXPECT_EQ(S_OK, driver->Disconnect());
                        EXPECT_EQ(S_OK, driver->Connect(&clock));
                    }
                    if (round % 61 == 60) {
                        EXPECT_EQ(S_OK, driver->Stop(now + 5));
                        EXPECT_EQ(S_OK, driver->Start(now + 50));
                    }
                    IUnknown* names = nullptr;
                    if (round % 20 == 0 && driver->GetParameterNames(&names) == S_OK) names->Release();
                    if (round % 20 == 10 && driver->GetProgramNames(0, &names) == S_OK) names->Release();
                }
                EXPECT_EQ(S_OK, synth.control(synthControlMute, round % 3, round & 1, 1));
                EXPECT_EQ(S_OK, synth.control(synthControlKeyOffsetA, 0, static_cast<BYTE>(round % 5)));
            }
        });
        for (int i = 0; i < 2000; ++i)
            compat::sendMidiInput(0, static_cast<DWORD>(0xB0 | ((1 + i % 100) << 8) | ((i % 128) << 16)));
        host.join();
        compat::waitForMidiInput(0);
        running.store(false);
        streaming.join();
        EXPECT_GT(buffers.load(), 0);
        remote->midiInput.chooseChannel(3);  // the page's command, with the port open
        remoteDriver->Disconnect();
        remoteDriver->Release();
    }
    EXPECT_EQ(1, clock.references);
    compat::removeAllMidiInputDevices();
}

TEST(SynthConcurrency, PinsConnectAndStreamWhileAHostThreadSendsEvents) {
    // The pins' lock, the receive lock and filterLock: connecting, running
    // and stopping take them in one order, the host's calls take filterLock
    // alone, so nothing can wait in a circle.
    TestClock clock;
    ambrelink::PluginEntry entry = filter_testing::entryForPlugin("midirecorder", true);
    filter_testing::StreamChain chain(entry, filter_testing::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32, 1000), 2048);
    ISynthDriver* driver = nullptr;
    ASSERT_EQ(S_OK, chain.filter.base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver)));
    ASSERT_EQ(S_OK, driver->Connect(&clock));
    std::atomic<bool> running{true};
    std::thread host([&] {
        for (LONG round = 0; running.load(); ++round) {
            TestEventList events;
            events.events = {noteEvent(round, 60, 100, 5)};
            EXPECT_EQ(S_OK, driver->SendEvents(0, 0, 0, &events));
            if (round % 10 == 0) {
                EXPECT_EQ(S_OK, driver->Stop(round));
                EXPECT_EQ(S_OK, driver->Start(round));
            }
        }
    });
    const std::vector<uint8_t> silence(256 * 8, 0);
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(S_OK, chain.connect());
        chain.run();
        EXPECT_EQ(silence.size(), chain.push(silence).size());
        chain.stop();
        for (IPin* pin : {chain.source->outputPin(), chain.filterIn, chain.filterOut, chain.sink->inputPin()})
            pin->Disconnect();
    }
    running.store(false);
    host.join();
    driver->Disconnect();
    driver->Release();
}

}  // namespace
