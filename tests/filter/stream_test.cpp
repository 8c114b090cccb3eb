// The filter between a test source and a test sink: buffers delivered by the
// base classes come out converted as the processing call promises, running
// the graph switches the plug-in on and stopping switches it off, and a new
// type on the output while both pins are connected asks the graph to
// reconnect the input.
#include "reconnect_recorder.h"
#include "automation_scenario.h"
#include "stream_chain.h"

#include "catalog/library_state.h"

#include <gtest/gtest.h>

#include "compat/media_params.h"

#include <thread>

namespace {

using namespace filter_testing;

struct StreamCase {
    const char* name;
    WORD formatTag;
    WORD channels;
    std::vector<uint8_t> in;
    std::vector<uint8_t> expectedOut;
};

std::vector<StreamCase> streamCases() {
    std::vector<float> floats = {0.5f, -0.25f, 1.0f, -1.0f, 0.0f, -0.0f, 3.5f, 1e-40f};
    std::vector<int16_t> pcm = {3, -3, 2, -2, 32767, -32768, 1, -1};
    std::vector<int16_t> pcmMonoOut = {2, -2, 2, -2, 32766, -32768, 0, 0};
    return {
        {"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2, bytesOf(floats), bytesOf(floats)},
        {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1, bytesOf(floats), bytesOf(floats)},
        {"16-bit stereo", WAVE_FORMAT_PCM, 2, bytesOf(pcm), bytesOf(pcm)},
        {"16-bit mono", WAVE_FORMAT_PCM, 1, bytesOf(pcm), bytesOf(pcmMonoOut)},
    };
}

CMediaType typeFor(WORD formatTag, WORD channels, DWORD rate = 44100) {
    return audioType(formatTag, channels, formatTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16, rate);
}

TEST(FilterStream, BuffersComeOutConvertedThroughThePassThrough) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    for (const StreamCase& test : streamCases()) {
        SCOPED_TRACE(test.name);
        StreamChain chain(entry, typeFor(test.formatTag, test.channels));
        ASSERT_EQ(S_OK, chain.connect());
        chain.run();
        for (int buffer = 0; buffer < 3; ++buffer) EXPECT_EQ(test.expectedOut, chain.push(test.in));
        chain.stop();
    }
}

TEST(FilterStream, RunningAndStoppingSwitchThePluginOnAndOff) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    StreamChain chain(entry, typeFor(WAVE_FORMAT_IEEE_FLOAT, 2));
    ASSERT_EQ(S_OK, chain.connect());
    spy.clearLog();
    chain.run();
    EXPECT_EQ(std::vector<std::string>{"request 12 0 1 null 0"}, spy.linesStartingWith("request 12"));

    std::vector<float> samples = {0.25f, -0.5f, 1.0f, 2.0f};
    spy.clearLog();
    EXPECT_EQ(bytesOf(std::vector<float>{0.5f, -1.0f, 2.0f, 4.0f}), chain.push(bytesOf(samples)));
    EXPECT_EQ(std::vector<std::string>{"processReplacing 2"}, spy.linesStartingWith("process"));

    spy.clearLog();
    chain.stop();
    EXPECT_EQ(std::vector<std::string>{"request 12 0 0 null 0"}, spy.linesStartingWith("request 12"));
}

// Buffers as long as the connection's allocator allows, beyond the work
// buffers' least size: each is one plug-in call, and the plug-in is
// switched off and on (with its new block size) only where a buffer is
// longer than it was told, never within a buffer nor for a shorter one.
TEST(FilterStream, EachBufferOfTheAllocatorsSizeIsOnePluginCall) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    constexpr LONG frames = 20000;
    for (WORD channels : {WORD(2), WORD(1)}) {
        SCOPED_TRACE(channels);
        StreamChain chain(entry, typeFor(WAVE_FORMAT_IEEE_FLOAT, channels), frames * 4 * channels);
        ASSERT_EQ(S_OK, chain.connect());
        chain.run();
        spy.clearLog();
        std::vector<float> samples(static_cast<size_t>(frames) * channels, 0.25f);
        for (int buffer = 0; buffer < 3; ++buffer) EXPECT_EQ(frames * 4 * channels, LONG(chain.push(bytesOf(samples)).size()));
        samples.resize(7000 * channels);
        chain.push(bytesOf(samples));
        EXPECT_EQ((std::vector<std::string>{"processReplacing 20000", "processReplacing 20000", "processReplacing 20000",
                                             "processReplacing 7000"}),
                  spy.linesStartingWith("process"));
        EXPECT_EQ((std::vector<std::string>{"request 11 0 20000 null 0"}), spy.linesStartingWith("request 11"));
        EXPECT_EQ(1u, spy.linesStartingWith("request 12 0 0").size()) << "switched off for the longer length only";
        chain.stop();
    }
}

TEST(FilterStream, ANewOutputTypeAsksTheGraphToReconnectTheInput) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    const CMediaType streamType = typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    StreamChain chain(entry, streamType);
    ASSERT_EQ(S_OK, chain.connect());
    test_graph::ReconnectRecorder graph(1);  // the test's own reference
    ASSERT_EQ(S_OK, chain.filter.base->JoinFilterGraph(&graph, OLESTR("adapter")));

    // The same type on either pin, or a new one on the input: no request.
    EXPECT_EQ(S_OK, chain.filter->SetMediaType(PINDIR_OUTPUT, &streamType));
    const CMediaType otherType = typeFor(WAVE_FORMAT_PCM, 2, 48000);
    EXPECT_EQ(S_OK, chain.filter->SetMediaType(PINDIR_INPUT, &otherType));
    EXPECT_TRUE(graph.reconnected.empty());
    chain.filter->SetMediaType(PINDIR_INPUT, &streamType);

    // A new type on the output: the input pin is reconnected.
    EXPECT_EQ(S_OK, chain.filter->SetMediaType(PINDIR_OUTPUT, &otherType));
    ASSERT_EQ(1u, graph.reconnected.size());
    EXPECT_EQ(chain.filterIn, graph.reconnected[0]);
    EXPECT_EQ(1, graph.references) << "the graph reference from QueryFilterInfo is returned";

    // A type that differs only in its format block counts as new too.
    const CMediaType otherRate = typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, 48000);
    EXPECT_EQ(S_OK, chain.filter->SetMediaType(PINDIR_OUTPUT, &otherRate));
    EXPECT_EQ(2u, graph.reconnected.size());

    // With the output unconnected there is nothing to reconcile.
    chain.filterOut->Disconnect();
    chain.sink->inputPin()->Disconnect();
    EXPECT_EQ(S_OK, chain.filter->SetMediaType(PINDIR_OUTPUT, &otherType));
    EXPECT_EQ(2u, graph.reconnected.size());
    chain.filter.base->JoinFilterGraph(nullptr, nullptr);
}

// A sample may announce a new media type. One the filter takes is applied
// before the buffer is processed: the plug-in hears the new rate and the
// data is read in the new layout, from that sample on. One it refuses ends
// the stream: end of stream downstream, EC_ERRORABORT to the graph, and
// nothing more is processed until the graph stops.
TEST(FilterStream, ASampleAnnouncingANewTypeIsProcessedInIt) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    StreamChain chain(entry, typeFor(WAVE_FORMAT_PCM, 2, 44100));
    ASSERT_EQ(S_OK, chain.connect());
    chain.run();

    const CMediaType mono = typeFor(WAVE_FORMAT_PCM, 1, 48000);
    const std::vector<uint8_t> samples = bytesOf(std::vector<int16_t>{100, -200, 300, -400});
    spy.clearLog();
    test_graph::TestSource::Delivery delivery = chain.source->deliver(samples.data(), LONG(samples.size()), {}, &mono);
    EXPECT_EQ(S_OK, delivery.result);
    // The new rate, before the buffer (again with its block size, which is new too).
    const std::vector<std::string> rates = spy.linesStartingWith("request 10");
    ASSERT_FALSE(rates.empty());
    for (const std::string& rate : rates) EXPECT_EQ("request 10 0 48000 null 48000", rate);
    // Four mono frames, not two stereo ones; the spy doubles both channels.
    EXPECT_EQ(std::vector<std::string>{"processReplacing 4"}, spy.linesStartingWith("process"));
    EXPECT_EQ(bytesOf(std::vector<int16_t>{200, -400, 600, -800}), chain.sink->allBytes());
    ASSERT_EQ(1u, chain.sink->received().size());
    EXPECT_TRUE(chain.sink->received()[0].typeChanged);

    // Both pins carry the new type, and later samples are read in it.
    for (IPin* pin : {chain.filterIn, chain.filterOut}) {
        CMediaType current;
        ASSERT_EQ(S_OK, pin->ConnectionMediaType(&current));
        EXPECT_TRUE(current == mono);
    }
    spy.clearLog();
    chain.push(samples);
    EXPECT_EQ(std::vector<std::string>{"processReplacing 4"}, spy.linesStartingWith("process"));
    chain.stop();
}

// The new type reaches the plug-in under the filter's lock, as the buffer
// that carries it does: an operation that holds the lock (saving the state,
// which steps through the plug-in's programs) never has the plug-in switched
// off, re-formatted and its program re-selected under it.
TEST(FilterStream, ASamplesNewTypeReachesThePluginUnderTheFilterLock) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    StreamChain chain(entry, typeFor(WAVE_FORMAT_PCM, 2, 44100));
    ASSERT_EQ(S_OK, chain.connect());
    chain.run();

    const CMediaType mono = typeFor(WAVE_FORMAT_PCM, 1, 48000);
    const std::vector<uint8_t> samples = bytesOf(std::vector<int16_t>{100, -200, 300, -400});
    spy.clearLog();
    HRESULT delivered = E_FAIL;
    EnterCriticalSection(&chain.filter->filterLock);
    std::thread streaming(
        [&] { delivered = chain.source->deliver(samples.data(), LONG(samples.size()), {}, &mono).result; });
    Sleep(200);  // time for the sample to reach the plug-in, were it not waiting
    const std::vector<std::string> whileHeld = spy.lines();
    LeaveCriticalSection(&chain.filter->filterLock);
    streaming.join();
    EXPECT_TRUE(whileHeld.empty()) << "the plug-in heard \"" << whileHeld.front() << "\" while the lock was held";
    EXPECT_EQ(S_OK, delivered);
    EXPECT_FALSE(spy.linesStartingWith("request 10 0 48000").empty());
    EXPECT_EQ(std::vector<std::string>{"processReplacing 4"}, spy.linesStartingWith("process"));
    chain.stop();
}

TEST(FilterStream, ASampleAnnouncingATypeTheFilterRefusesEndsTheStream) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    StreamChain chain(entry, typeFor(WAVE_FORMAT_PCM, 2));
    ASSERT_EQ(S_OK, chain.connect());
    test_graph::ReconnectRecorder graph(1);
    ASSERT_EQ(S_OK, chain.filter.base->JoinFilterGraph(&graph, OLESTR("adapter")));
    EXPECT_EQ(1, graph.references) << "the filter keeps no reference on its graph's event sink";
    chain.run();

    const CMediaType refused = audioType(WAVE_FORMAT_PCM, 2, 8, 44100);
    const std::vector<uint8_t> samples(12, 0x11);
    spy.clearLog();
    chain.sink->clearRecords();
    test_graph::TestSource::Delivery delivery =
        chain.source->deliver(samples.data(), LONG(samples.size()), {}, &refused);
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, delivery.result);
    EXPECT_EQ(0, chain.sink->receivedCount());
    EXPECT_EQ(1, chain.sink->endOfStreamCount());
    ASSERT_EQ(1u, graph.events.size());
    EXPECT_EQ(EC_ERRORABORT, graph.events[0].code);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, HRESULT(graph.events[0].param1));
    EXPECT_TRUE(spy.linesStartingWith("process").empty());
    EXPECT_TRUE(spy.linesStartingWith("request 10").empty()) << "the refused type is not applied";

    // The stream stays ended until the graph stops; a new run starts afresh.
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.source->deliver(samples.data(), LONG(samples.size())).result);
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.source->deliverEndOfStream());
    EXPECT_EQ(1, chain.sink->endOfStreamCount()) << "end of stream went downstream exactly once";
    chain.stop();
    chain.run();
    EXPECT_EQ(12u, chain.push(std::vector<uint8_t>(12, 0)).size());
    chain.stop();
    chain.filter.base->JoinFilterGraph(nullptr, nullptr);
}

TEST(FilterStream, EveryReferenceIsReturnedAfterARun) {
    const LONG before = InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0);
    const LONG baseObjects = CBaseObject::ObjectsActive();
    {
        ambrelink::PluginEntry entry = entryForPlugin("passthrough");
        StreamChain chain(entry, typeFor(WAVE_FORMAT_PCM, 2));
        ASSERT_EQ(S_OK, chain.connect());
        chain.run();
        chain.push(bytesOf(std::vector<int16_t>{1, 2, 3, 4}));
        chain.stop();
    }
    EXPECT_EQ(before, InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0));
    EXPECT_EQ(baseObjects, CBaseObject::ObjectsActive());
}

}  // namespace

// Scheduled parameter changes in a running chain, with and without media
// times on the samples; each run replays the schedule from its start. In
// process, and natively in a bridge too: the changes cross with the buffer
// they go before (the Windows builds play that row in Wine's graph).
class FilterStreamAutomation : public ::testing::TestWithParam<Placement> {};

TEST_P(FilterStreamAutomation, ReachesThePlugInInTheBufferWhoseEndPassesEachPoint) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0");
    ambrelink::PluginEntry entry = placedEntry("spy", GetParam());
    StreamChain chain(entry, typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, automationRate));
    ASSERT_EQ(S_OK, chain.connect());
    addScenarioEnvelopes(chain.filter.base);
    for (bool withMediaTimes : {true, false}) {
        SCOPED_TRACE(withMediaTimes ? "with media times" : "without media times");
        chain.run();
        playScenario(spy,
                     [&](const std::vector<uint8_t>& bytes, const test_graph::SampleProperties& properties) {
                         return chain.source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), properties).result;
                     },
                     withMediaTimes);
        chain.stop();
    }
    EXPECT_EQ(GetParam() != Placement::inProcess, chain.filter->host->isBridged());
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(InProcess, FilterStreamAutomation, ::testing::Values(Placement::inProcess),
                         ::testing::PrintToStringParamName());
#else
INSTANTIATE_TEST_SUITE_P(Placements, FilterStreamAutomation, ::testing::ValuesIn(testing_support::allPlacements()),
                         ::testing::PrintToStringParamName());
#endif

// A host seeks by flushing the running stream and starting a new segment:
// the schedule is replayed from the new position, so a seek back brings
// back the values due there instead of keeping later ones.
TEST(FilterStream, AfterASeekTheScheduleIsReplayedFromTheNewPosition) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    StreamChain chain(entry, typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, automationRate));
    ASSERT_EQ(S_OK, chain.connect());
    IMediaParams* parameters = nullptr;
    ASSERT_EQ(S_OK, chain.filter.base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
    constexpr REFERENCE_TIME tenth = 1000000;
    MP_ENVELOPE_SEGMENT segments[] = {{0, 2 * tenth, 0.0f, 0.25f, MP_CURVE_JUMP, 0},
                                      {0, 6 * tenth, 0.0f, 0.75f, MP_CURVE_JUMP, 0}};
    ASSERT_EQ(S_OK, parameters->AddEnvelope(0, 2, segments));
    parameters->Release();

    // Buffers of 0.1 s from `first` tenths on; the changes each one brought.
    auto play = [&](int first, int count) {
        std::vector<std::string> changes;
        std::vector<uint8_t> bytes(800 * 8, 0);
        for (int i = first; i < first + count; ++i) {
            spy.clearLog();
            test_graph::SampleProperties properties;
            properties.hasMediaTime = true;
            properties.mediaStart = i * tenth;
            properties.mediaStop = (i + 1) * tenth;
            EXPECT_EQ(S_OK, chain.source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), properties).result);
            for (const std::string& line : spy.linesStartingWith("setParameter"))
                changes.push_back(std::to_string(i) + " " + line);
        }
        return changes;
    };
    chain.run();
    EXPECT_EQ((std::vector<std::string>{"2 setParameter 0 0.25", "6 setParameter 0 0.75"}), play(0, 10));
    // Back to the start, as a host's seek does it.
    ASSERT_EQ(S_OK, chain.source->deliverBeginFlush());
    ASSERT_EQ(S_OK, chain.source->deliverEndFlush());
    ASSERT_EQ(S_OK, chain.source->deliverNewSegment(0, 10 * tenth, 1.0));
    EXPECT_EQ((std::vector<std::string>{"2 setParameter 0 0.25"}), play(0, 4));
    chain.stop();
}

// Without media times the filter counts the stream's time from its frames;
// a seek starts the count again with the new segment, whose samples are
// timed from 0, so each point comes in the buffer its time falls in.
TEST(FilterStream, AfterASeekWithoutMediaTimesAPointComesInTheBufferItsTimeFallsIn) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    StreamChain chain(entry, typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, 44100));
    ASSERT_EQ(S_OK, chain.connect());
    IMediaParams* parameters = nullptr;
    ASSERT_EQ(S_OK, chain.filter.base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
    constexpr REFERENCE_TIME second = 10000000;
    MP_ENVELOPE_SEGMENT segments[] = {{0, second, 0.0f, 0.25f, MP_CURVE_JUMP, 0},
                                      {0, 3 * second / 2, 0.0f, 0.75f, MP_CURVE_JUMP, 0}};
    ASSERT_EQ(S_OK, parameters->AddEnvelope(0, 2, segments));
    parameters->Release();

    // Buffers of 512 frames; the changes each one brought. 1 s is frame
    // 44 100, in buffer 86; 1.5 s is frame 66 150, in buffer 129.
    auto play = [&](int count) {
        std::vector<std::string> changes;
        std::vector<uint8_t> bytes(512 * 8, 0);
        for (int i = 0; i < count; ++i) {
            spy.clearLog();
            EXPECT_EQ(S_OK, chain.source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), {}).result);
            for (const std::string& line : spy.linesStartingWith("setParameter"))
                changes.push_back(std::to_string(i) + " " + line);
        }
        return changes;
    };
    chain.run();
    EXPECT_EQ(std::vector<std::string>{"86 setParameter 0 0.25"}, play(100));  // 1.16 s
    ASSERT_EQ(S_OK, chain.source->deliverBeginFlush());
    ASSERT_EQ(S_OK, chain.source->deliverEndFlush());
    ASSERT_EQ(S_OK, chain.source->deliverNewSegment(0, 10 * second, 1.0));
    EXPECT_EQ((std::vector<std::string>{"86 setParameter 0 0.25", "129 setParameter 0 0.75"}), play(131));
    chain.stop();
}
