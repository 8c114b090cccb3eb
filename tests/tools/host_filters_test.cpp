// The host program's own source and sink filters and its small graph, joined
// directly to each other: what the source pushes arrives at the sink intact,
// in order, with its times and the end of the stream, and every object is
// gone again afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "com_text.h"
#include "host_graph.h"
#include "sink_filter.h"
#include "source_filter.h"
#include "wave_media_type.h"

using namespace ambrelink_host;

namespace {

AudioFormat stereo16() {
    AudioFormat format;
    format.encoding = SampleEncoding::Pcm16;
    format.bitsPerSample = 16;
    format.channels = 2;
    format.sampleRate = 1000;  // one frame per millisecond keeps the times readable
    return format;
}

class HostFilters : public testing::Test {
protected:
    void SetUp() override {
        objectsBefore = CBaseObject::ObjectsActive();
        makeWaveMediaType(stereo16(), type);
        HRESULT hr = S_OK;
        source = new SourceFilter(type, 400, &hr);
        source->AddRef();
        sink = new SinkFilter(
            type,
            [this](const BYTE* data, long bytes) {
                received.insert(received.end(), data, data + bytes);
                return true;
            },
            &hr);
        sink->AddRef();
        ASSERT_EQ(hr, S_OK);
    }

    void TearDown() override {
        source->Stop();
        sink->Stop();
        source->output().Disconnect();
        sink->input().Disconnect();
        graph.removeAll();
        source->Release();
        sink->Release();
        EXPECT_EQ(CBaseObject::ObjectsActive(), objectsBefore) << "base-class objects left alive";
        EXPECT_EQ(graph.references(), 1u) << "graph references not returned";
    }

    void runBoth() {
        ASSERT_EQ(sink->Pause(), S_OK);
        ASSERT_EQ(source->Pause(), S_OK);
        ASSERT_EQ(sink->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }

    // Pushes `buffers` buffers of 100 frames whose bytes count up.
    std::vector<uint8_t> pushBuffers(int buffers) {
        std::vector<uint8_t> sent;
        for (int b = 0; b < buffers; ++b) {
            std::vector<uint8_t> block(400);
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(sent.size() + i);
            EXPECT_EQ(source->deliver(block.data(), 400, b * 1000000LL, (b + 1) * 1000000LL, b == 0), S_OK);
            sent.insert(sent.end(), block.begin(), block.end());
        }
        return sent;
    }

    LONG objectsBefore = 0;
    CMediaType type;
    HostGraph graph;
    SourceFilter* source = nullptr;
    SinkFilter* sink = nullptr;
    std::vector<uint8_t> received;
};

TEST_F(HostFilters, SinkReceivesWhatTheSourcePushesWithItsTimesAndTheEnd) {
    ASSERT_EQ(source->output().Connect(&sink->input(), &type), S_OK);
    runBoth();
    std::vector<uint8_t> sent = pushBuffers(3);
    EXPECT_FALSE(sink->endOfStreamSeen());
    EXPECT_EQ(source->deliverEndOfStream(), S_OK);

    EXPECT_EQ(received, sent);
    EXPECT_EQ(sink->samplesReceived(), 3);
    EXPECT_EQ(sink->bytesReceived(), 1200);
    EXPECT_FALSE(sink->timesWereBroken());
    EXPECT_TRUE(sink->endOfStreamSeen());
}

TEST_F(HostFilters, SinkNoticesTimesWithAGap) {
    ASSERT_EQ(source->output().Connect(&sink->input(), &type), S_OK);
    runBoth();
    std::vector<uint8_t> block(400, 1);
    EXPECT_EQ(source->deliver(block.data(), 400, 0, 1000000, true), S_OK);
    EXPECT_EQ(source->deliver(block.data(), 400, 2000000, 3000000, false), S_OK);
    EXPECT_TRUE(sink->timesWereBroken());
}

TEST_F(HostFilters, NothingFlowsBeforeTheFiltersRun) {
    ASSERT_EQ(source->output().Connect(&sink->input(), &type), S_OK);
    std::vector<uint8_t> block(400, 1);
    EXPECT_NE(source->deliver(block.data(), 400, 0, 1000000, true), S_OK);
    EXPECT_TRUE(received.empty());
}

TEST_F(HostFilters, SinkRefusesAnyOtherType) {
    AudioFormat mono = stereo16();
    mono.channels = 1;
    CMediaType other;
    makeWaveMediaType(mono, other);
    EXPECT_NE(sink->input().QueryAccept(&other), S_OK);
    EXPECT_EQ(sink->input().QueryAccept(&type), S_OK);
    EXPECT_TRUE(FAILED(source->output().Connect(&sink->input(), &other)));
    EXPECT_FALSE(sink->input().IsConnected());
}

TEST_F(HostFilters, GraphReconnectsAPinOnceTheCallerHasReturnedAndStreamingGoesOn) {
    ASSERT_EQ(graph.AddFilter(source, HOST_WIDE("Source")), S_OK);
    ASSERT_EQ(graph.AddFilter(sink, HOST_WIDE("Sink")), S_OK);
    ASSERT_EQ(graph.ConnectDirect(&source->output(), &sink->input(), &type), S_OK);
    // A filter asks from inside a connection, with its pins' lock held: the
    // pins are left alone until that call is over, as the platform's graph
    // leaves them to a thread of its own.
    ASSERT_EQ(graph.Reconnect(&sink->input()), S_OK);
    EXPECT_EQ(graph.reconnections(), 0);
    ASSERT_EQ(graph.completeReconnections(), S_OK);
    EXPECT_EQ(graph.reconnections(), 1);
    ASSERT_TRUE(sink->input().IsConnected());
    EXPECT_TRUE(sink->input().CurrentMediaType() == type);
    runBoth();
    EXPECT_EQ(received.size(), 0u);
    std::vector<uint8_t> sent = pushBuffers(2);
    EXPECT_EQ(received, sent);
}

}  // namespace
