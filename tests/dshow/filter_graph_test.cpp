// The base classes inside the platform's own filter graph manager (Wine's,
// when the tests run there): a test source, the in-place filter and a test
// sink are added to a real graph, connected, run and stopped.
#include "chain_fixture.h"
#include "dshow/wide_text.h"
#include "platform_graph.h"

namespace dshow_tests {
namespace {

class FilterGraphTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        ASSERT_EQ(S_OK, platform.open());
    }

    void TearDown() override {
        EXPECT_EQ(0u, platform.close({source, filter, sink}));
        ChainTest::TearDown();
    }

    void addAll() {
        ASSERT_EQ(S_OK, graph->AddFilter(source, OLESTR("source")));
        ASSERT_EQ(S_OK, graph->AddFilter(filter, OLESTR("negator")));
        ASSERT_EQ(S_OK, graph->AddFilter(sink, OLESTR("sink")));
    }

    test_graph::PlatformGraph platform;
    IGraphBuilder*& graph = platform.graph;
    IMediaControl*& control = platform.control;
};

TEST_F(FilterGraphTest, RunsSourceFilterAndSinkAndTheBytesArriveTransformed) {
    make();
    addAll();
    FILTER_INFO info;
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_TRUE(dshow_text::wideEqual(OLESTR("negator"), info.achName));
    ASSERT_NE(nullptr, info.pGraph);
    info.pGraph->Release();

    ASSERT_EQ(S_OK, graph->ConnectDirect(source->outputPin(), filterIn, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(filterOut, sink->inputPin(), nullptr));
    // The output's connection made the graph reconnect the input, and the
    // reconnected input brought the upstream pin to the shared allocator.
    EXPECT_GE(std::count(filter->setTypeDirections.begin(), filter->setTypeDirections.end(), PINDIR_INPUT), 2);
    EXPECT_FALSE(filter->UsingDifferentAllocators());
    EXPECT_EQ(source->connectionAllocator(), sink->connectionAllocator());

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    OAFilterState state = State_Stopped;
    control->GetState(2000, &state);
    EXPECT_EQ(State_Running, state);
    EXPECT_EQ(1, filter->startCalls);

    std::vector<float> all;
    for (int block = 0; block < 4; ++block) {
        std::vector<float> values;
        for (int i = 0; i < 64; ++i) values.push_back(static_cast<float>(block * 64 + i) / 256.0f);
        all.insert(all.end(), values.begin(), values.end());
        auto bytes = floatBytes(values);
        test_graph::SampleProperties p;
        p.hasTime = true;
        p.start = block * 1000;
        p.stop = (block + 1) * 1000;
        p.syncPoint = true;
        EXPECT_EQ(S_OK, source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), p).result);
    }
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(1, filter->stopCalls);

    for (float& v : all) v = -v;
    EXPECT_EQ(all, floatsOf(sink->allBytes()));
    auto received = sink->received();
    ASSERT_EQ(4u, received.size());
    EXPECT_EQ(3000, received[3].properties.start);
    EXPECT_EQ(4000, received[3].properties.stop);
}

TEST_F(FilterGraphTest, ReadOnlyUpstreamInARealGraphIsCopiedAndStillArrives) {
    make({4096, 2, true, false});
    addAll();
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->outputPin(), filterIn, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(filterOut, sink->inputPin(), nullptr));
    EXPECT_TRUE(filter->UsingDifferentAllocators());
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    auto bytes = floatBytes({0.25f, -0.5f});
    auto delivery = source->deliver(bytes.data(), static_cast<LONG>(bytes.size()));
    EXPECT_EQ(S_OK, delivery.result);
    EXPECT_EQ(bytes, delivery.bytesAfter);
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ((std::vector<float>{-0.25f, 0.5f}), floatsOf(sink->allBytes()));
}

}  // namespace
}  // namespace dshow_tests
