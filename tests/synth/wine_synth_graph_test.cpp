// An instrument inside the platform's own filter graph manager (Wine's
// here): source, adapter and sink connected and run by the real graph while
// the test drives ISynthDriver as a soft-synth host does, and the plug-in
// hears each event at its sample in the buffers the graph delivers, also
// while the host calls from a thread of its own.
#include "platform_graph.h"
#include "synth_fixture.h"
#include "test_graph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace synth_testing;
using namespace ambrelink;
using Lines = std::vector<std::string>;

TEST(WineSynthGraph, EventsReachThePluginAtTheirSamplesWhileTheGraphRuns) {
    test_graph::PlatformGraph platform;
    ASSERT_EQ(S_OK, platform.open());
    RecorderLog recorder;
    ASSERT_TRUE(recorder.ready());
    PluginEntry entry = filter_testing::entryForPlugin("midirecorder", true);
    auto filter = std::make_unique<filter_testing::MadeFilter>(entry);
    ASSERT_TRUE(filter->made());

    const CMediaType type = filter_testing::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32, 1000);
    test_graph::SourceOptions options;
    options.bufferSize = 65536;
    test_graph::TestSource* source = test_graph::TestSource::create(type, options);
    test_graph::TestSink* sink = test_graph::TestSink::create();
    ASSERT_EQ(S_OK, platform.graph->AddFilter(source, OLESTR("source")));
    ASSERT_EQ(S_OK, platform.graph->AddFilter(filter->base, OLESTR("instrument")));
    ASSERT_EQ(S_OK, platform.graph->AddFilter(sink, OLESTR("sink")));
    ASSERT_EQ(S_OK, platform.graph->ConnectDirect(source->outputPin(), (*filter)->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, platform.graph->ConnectDirect((*filter)->GetPin(1), sink->inputPin(), nullptr));

    ISynthDriver* driver = nullptr;
    ASSERT_EQ(S_OK, filter->base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver)));
    TestClock clock;
    ASSERT_EQ(S_OK, driver->Connect(&clock));
    ASSERT_EQ(S_OK, driver->Start(0));
    ASSERT_TRUE(SUCCEEDED(platform.control->Run()));
    OAFilterState state = State_Stopped;
    platform.control->GetState(2000, &state);
    ASSERT_EQ(State_Running, state);

    TestEventList events;
    events.events = {noteEvent(10, 60, 100, 600), wheelEvent(20, 8192),
                     parameterEvent(hostEventRegisteredParameter, 30, 0x3FFF, 0x2000)};
    ASSERT_EQ(S_OK, driver->SendEvents(0, 0, 0, &events));
    ASSERT_EQ(S_OK, driver->Stop(800));
    std::vector<float> silence(512 * 2, 0.0f);
    recorder.clear();
    ASSERT_EQ(S_OK, source->deliver(silence.data(), static_cast<LONG>(silence.size() * 4)).result);
    EXPECT_EQ((Lines{"midi 10 90 3c 64", "midi 20 e0 00 40", "midi 30 b0 65 7f", "midi 30 b0 64 7f",
                     "midi 30 b0 06 40", "midi 30 b0 26 00"}),
              recorder.linesStartingWith("midi"));
    recorder.clear();
    ASSERT_EQ(S_OK, source->deliver(silence.data(), static_cast<LONG>(silence.size() * 4)).result);
    // The note ends at 610; the stop at 800 then releases the channel used.
    EXPECT_EQ((Lines{"midi 98 80 3c 00", "midi 288 b0 40 00", "midi 288 b0 7b 00"}), recorder.linesStartingWith("midi"));
    EXPECT_EQ(silence.size() * 4 * 2, sink->allBytes().size());

    EXPECT_TRUE(SUCCEEDED(platform.control->Stop()));
    driver->Disconnect();
    driver->Release();
    EXPECT_EQ(1, clock.references);
    EXPECT_EQ(0u, platform.close({source, filter->base, sink}));
    source->Release();
    sink->Release();
    filter.reset();
}

// A host changes its clock and transport and sends events on its own thread
// while the graph's streaming thread delivers: every buffer still comes
// back whole, and the host's clock has all its references back at the end.
TEST(WineSynthGraph, HostCallsOnAnotherThreadWhileTheGraphStreams) {
    test_graph::PlatformGraph platform;
    ASSERT_EQ(S_OK, platform.open());
    RecorderLog recorder;
    ASSERT_TRUE(recorder.ready());
    PluginEntry entry = filter_testing::entryForPlugin("midirecorder", true);
    auto filter = std::make_unique<filter_testing::MadeFilter>(entry);
    ASSERT_TRUE(filter->made());
    const CMediaType type = filter_testing::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32, 1000);
    test_graph::SourceOptions options;
    options.bufferSize = 65536;
    test_graph::TestSource* source = test_graph::TestSource::create(type, options);
    test_graph::TestSink* sink = test_graph::TestSink::create();
    ASSERT_EQ(S_OK, platform.graph->AddFilter(source, OLESTR("source")));
    ASSERT_EQ(S_OK, platform.graph->AddFilter(filter->base, OLESTR("instrument")));
    ASSERT_EQ(S_OK, platform.graph->AddFilter(sink, OLESTR("sink")));
    ASSERT_EQ(S_OK, platform.graph->ConnectDirect(source->outputPin(), (*filter)->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, platform.graph->ConnectDirect((*filter)->GetPin(1), sink->inputPin(), nullptr));
    ISynthDriver* driver = nullptr;
    ASSERT_EQ(S_OK, filter->base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver)));
    TestClock clock;
    ASSERT_EQ(S_OK, driver->Connect(&clock));
    ASSERT_EQ(S_OK, driver->Start(0));
    ASSERT_TRUE(SUCCEEDED(platform.control->Run()));

    constexpr int rounds = 200;
    std::atomic<bool> hostDone{false};
    size_t delivered = 0;
    std::vector<float> silence(256 * 2, 0.0f);
    // Streams for as long as the host calls, however the two threads are scheduled.
    std::thread streaming([&] {
        for (int i = 0; i < rounds || !hostDone.load(); ++i, ++delivered)
            EXPECT_EQ(S_OK, source->deliver(silence.data(), static_cast<LONG>(silence.size() * 4)).result) << i;
    });
    std::thread host([&] {
        TestEventList events;
        TestMessageList messages;
        for (int round = 0; round < rounds; ++round) {
            const LONG now = round * 256;
            events.events = {noteEvent(now + 10, 60, 100, 300), wheelEvent(now + 20, 4000)};
            EXPECT_EQ(S_OK, driver->SendEvents(0, 0, 0, &events));
            messages.messages.clear();
            messages.add(now + 30, 0xB0, 7, static_cast<BYTE>(round & 0x7F));
            EXPECT_EQ(S_OK, driver->SendShortMessages(0, &messages));
            if (round % 10 == 9) {
                EXPECT_EQ(S_OK, driver->Disconnect());
                EXPECT_EQ(S_OK, driver->Connect(&clock));
            }
            if (round % 25 == 24) {
                EXPECT_EQ(S_OK, driver->Stop(now + 40));
                EXPECT_EQ(S_OK, driver->Start(now + 100));
            }
            if (round % 40 == 39) {
                EXPECT_EQ(S_OK, driver->Jump(now + 5000, now + 50));
            }
        }
        hostDone.store(true);
    });
    host.join();
    streaming.join();
    EXPECT_EQ(delivered * 256 * 8, sink->allBytes().size());

    // Afterwards the instrument plays as on the first day, once the restart
    // has ended what the host left sounding.
    ASSERT_EQ(S_OK, driver->Start(0));
    ASSERT_EQ(S_OK, source->deliver(silence.data(), static_cast<LONG>(silence.size() * 4)).result);
    ASSERT_EQ(S_OK, driver->Start(0));
    TestEventList note;
    note.events = {noteEvent(10, 62, 90, 0)};
    ASSERT_EQ(S_OK, driver->SendEvents(0, 0, 0, &note));
    recorder.clear();
    ASSERT_EQ(S_OK, source->deliver(silence.data(), static_cast<LONG>(silence.size() * 4)).result);
    EXPECT_EQ((Lines{"midi 10 90 3e 5a", "midi 10 80 3e 00"}), recorder.linesStartingWith("midi"));

    EXPECT_TRUE(SUCCEEDED(platform.control->Stop()));
    driver->Disconnect();
    driver->Release();
    EXPECT_EQ(1, clock.references);
    EXPECT_EQ(0u, platform.close({source, filter->base, sink}));
    source->Release();
    sink->Release();
    filter.reset();
}

}  // namespace
