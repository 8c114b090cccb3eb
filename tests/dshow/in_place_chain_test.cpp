// The in-place filter between a test source and sink, connected directly:
// allocator sharing and copying, the receive path's state checks, and
// what reaches the downstream pin.
#include "chain_fixture.h"

namespace dshow_tests {
namespace {

using test_graph::SampleProperties;

SampleProperties timed(REFERENCE_TIME start, REFERENCE_TIME stop) {
    SampleProperties p;
    p.hasTime = true;
    p.start = start;
    p.stop = stop;
    return p;
}

// A few samples with every kind of property, and the negated data expected.
struct Pushed {
    std::vector<float> values;
    SampleProperties properties;
};

std::vector<Pushed> varietyOfSamples() {
    SampleProperties first = timed(0, 10000);
    first.syncPoint = true;
    first.discontinuity = true;
    first.hasMediaTime = true;
    first.mediaStart = 0;
    first.mediaStop = 4;
    SampleProperties second = timed(10000, 0);
    second.hasStopTime = false;  // a start time only
    second.preroll = true;
    SampleProperties third;  // no times at all
    return {{{0.5f, -0.25f, 1.0f, 0.0f}, first}, {{3.0f, -2.0f}, second}, {{-1.5f, 0.125f, 7.0f, -7.0f}, third}};
}

std::vector<float> negated(std::vector<float> values) {
    for (float& v : values) v = -v;
    return values;
}

// Hands each of those samples downstream, expecting every delivery to succeed.
std::vector<test_graph::TestSource::Delivery> deliverVarietyOfSamples(test_graph::TestSource* source) {
    std::vector<test_graph::TestSource::Delivery> deliveries;
    for (const Pushed& p : varietyOfSamples()) {
        auto bytes = floatBytes(p.values);
        deliveries.push_back(source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), p.properties));
        EXPECT_EQ(S_OK, deliveries.back().result);
    }
    return deliveries;
}

// Each of those samples arrived, in order, negated and with its properties.
void expectVarietyNegated(const std::vector<test_graph::ReceivedSample>& received) {
    const auto pushed = varietyOfSamples();
    ASSERT_EQ(pushed.size(), received.size());
    for (size_t i = 0; i < pushed.size(); ++i) {
        EXPECT_EQ(negated(pushed[i].values), floatsOf(received[i].bytes)) << "sample " << i;
        EXPECT_EQ(pushed[i].properties, received[i].properties) << "sample " << i;
    }
}

class InPlaceSharingTest : public ChainTest, public ::testing::WithParamInterface<ConnectOrder> {};

TEST_P(InPlaceSharingTest, OneAllocatorServesBothConnectionsAndSamplesPassUncopied) {
    make();
    connect(GetParam());
    ASSERT_NE(nullptr, source->connectionAllocator());
    EXPECT_EQ(source->connectionAllocator(), sink->connectionAllocator());
    EXPECT_FALSE(filter->UsingDifferentAllocators());
    run();
    EXPECT_EQ(1, filter->startCalls);

    const std::vector<test_graph::TestSource::Delivery> deliveries = deliverVarietyOfSamples(source);
    stop();
    EXPECT_EQ(1, filter->stopCalls);

    const auto received = sink->received();
    ASSERT_NO_FATAL_FAILURE(expectVarietyNegated(received));
    for (size_t i = 0; i < received.size(); ++i) {
        // In place: the very sample the source sent is the one delivered,
        // and the source's buffer holds the result.
        EXPECT_EQ(deliveries[i].sample, received[i].sample);
        EXPECT_EQ(deliveries[i].sample, filter->transformedSamples[i]);
        EXPECT_EQ(received[i].bytes, deliveries[i].bytesAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, InPlaceSharingTest,
                         ::testing::Values(ConnectOrder::InputFirst, ConnectOrder::OutputFirst),
                         [](const ::testing::TestParamInfo<ConnectOrder>& info) {
                             return std::string(info.param == ConnectOrder::InputFirst ? "InputFirst" : "OutputFirst");
                         });

// When the two pins end up with different allocators, each sample is copied
// into an output buffer first, and the copy is transformed and delivered.
struct CopyCase {
    const char* name;
    test_graph::SourceOptions source;
    test_graph::SinkOptions sink;
    ConnectOrder order;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class InPlaceCopyTest : public ChainTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(InPlaceCopyTest, SamplesAreCopiedIntoOutputBuffersBeforeTheTransform) {
    const CopyCase& c = GetParam();
    make(c.source, c.sink);
    connect(c.order);
    EXPECT_TRUE(filter->UsingDifferentAllocators());
    ASSERT_NE(nullptr, sink->connectionAllocator());
    EXPECT_NE(source->connectionAllocator(), sink->connectionAllocator());
    if (c.sink.insistOnOwnAllocator) {
        EXPECT_EQ(sink->ownAllocator(), sink->connectionAllocator());
    }
    run();

    const std::vector<test_graph::TestSource::Delivery> deliveries = deliverVarietyOfSamples(source);
    stop();

    const auto received = sink->received();
    ASSERT_NO_FATAL_FAILURE(expectVarietyNegated(received));
    const auto pushed = varietyOfSamples();
    for (size_t i = 0; i < pushed.size(); ++i) {
        EXPECT_NE(deliveries[i].sample, received[i].sample) << "a copy went downstream";
        EXPECT_EQ(received[i].sample, filter->transformedSamples[i]) << "the copy was transformed";
        if (c.source.readOnly) {
            EXPECT_EQ(pushed[i].values, floatsOf(deliveries[i].bytesAfter)) << "read-only data left alone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DifferentAllocators, InPlaceCopyTest,
    ::testing::Values(CopyCase{"ReadOnlyUpstreamInputFirst", {4096, 2, true, false}, {}, ConnectOrder::InputFirst},
                      CopyCase{"ReadOnlyUpstreamOutputFirst", {4096, 2, true, false}, {}, ConnectOrder::OutputFirst},
                      CopyCase{"DownstreamInsistsOnItsOwn", {}, {CMediaType(), {}, true}, ConnectOrder::InputFirst},
                      CopyCase{"BothInsistOnTheirOwn", {4096, 2, false, true}, {CMediaType(), {}, true},
                               ConnectOrder::OutputFirst}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(ChainTest, ReceiveWhileTheFilterIsStoppedIsTheWrongState) {
    make();
    connect();
    ASSERT_EQ(S_OK, source->Pause());  // only the source: its allocator is committed
    auto bytes = floatBytes({1.0f, 2.0f});
    EXPECT_EQ(VFW_E_WRONG_STATE, source->deliver(bytes.data(), static_cast<LONG>(bytes.size())).result);
    EXPECT_EQ(0, filter->transformCalls);
    EXPECT_TRUE(sink->received().empty());
}

TEST_F(ChainTest, FlushingTurnsSamplesAndEndOfStreamAwayAndPassesOnOnce) {
    make();
    connect();
    run();
    auto bytes = floatBytes({1.0f, 2.0f});
    ASSERT_EQ(S_OK, source->deliverBeginFlush());
    EXPECT_EQ(1, sink->beginFlushCount());
    EXPECT_EQ(S_FALSE, source->deliver(bytes.data(), static_cast<LONG>(bytes.size())).result);
    EXPECT_EQ(S_FALSE, source->deliverEndOfStream());
    EXPECT_EQ(0, sink->endOfStreamCount());
    ASSERT_EQ(S_OK, source->deliverEndFlush());
    EXPECT_EQ(1, sink->endFlushCount());
    EXPECT_EQ(S_OK, source->deliver(bytes.data(), static_cast<LONG>(bytes.size())).result);
    EXPECT_EQ(1u, sink->received().size());
    EXPECT_EQ(1, filter->transformCalls);
}

TEST_F(ChainTest, EndOfStreamAndNewSegmentReachDownstreamOncePerCall) {
    make();
    connect();
    run();
    EXPECT_EQ(S_OK, source->deliverNewSegment(100, 2000, 1.5));
    auto segments = sink->segments();
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(100, segments[0].start);
    EXPECT_EQ(2000, segments[0].stop);
    EXPECT_EQ(1.5, segments[0].rate);
    EXPECT_EQ(S_OK, source->deliverEndOfStream());
    EXPECT_EQ(1, sink->endOfStreamCount());
    EXPECT_EQ(S_OK, source->deliverEndOfStream());
    EXPECT_EQ(2, sink->endOfStreamCount());
}

TEST_F(ChainTest, EndOfStreamWhileStoppedIsTheWrongState) {
    make();
    connect();
    EXPECT_EQ(VFW_E_WRONG_STATE, source->deliverEndOfStream());
    EXPECT_EQ(0, sink->endOfStreamCount());
}

TEST_F(ChainTest, ATransformAnsweringSFalseDropsThatSampleOnly) {
    make();
    connect();
    filter->dropIndices = {1};
    run();
    for (float v : {1.0f, 2.0f, 3.0f}) {
        auto bytes = floatBytes({v});
        EXPECT_EQ(S_OK, source->deliver(bytes.data(), static_cast<LONG>(bytes.size())).result);
    }
    auto received = sink->received();
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(std::vector<float>{-1.0f}, floatsOf(received[0].bytes));
    EXPECT_EQ(std::vector<float>{-3.0f}, floatsOf(received[1].bytes));
    EXPECT_EQ(3, filter->transformCalls);
}

TEST_F(ChainTest, PinsCannotBeDisconnectedOrConnectedUnlessTheFilterIsStopped) {
    make();
    connect();
    run();
    EXPECT_EQ(VFW_E_NOT_STOPPED, filterIn->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, filterOut->Disconnect());
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, source->outputPin()->Connect(filterIn, nullptr));
    stop();
    EXPECT_EQ(S_OK, filterIn->Disconnect());
    EXPECT_EQ(S_FALSE, filterIn->Disconnect());
    source->outputPin()->Disconnect();
    ASSERT_EQ(S_OK, filter->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, source->outputPin()->Connect(filterIn, nullptr));
}

TEST_F(ChainTest, StreamingStartsAndStopsOnlyWithBothPinsConnected) {
    make();
    ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
    ASSERT_EQ(S_OK, filter->Run(0));
    ASSERT_EQ(S_OK, filter->Stop());
    EXPECT_EQ(0, filter->startCalls);
    EXPECT_EQ(0, filter->stopCalls);
    ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), nullptr));
    ASSERT_EQ(S_OK, filter->Pause());
    ASSERT_EQ(S_OK, filter->Run(0));
    EXPECT_EQ(1, filter->startCalls);
    FILTER_STATE state;
    ASSERT_EQ(S_OK, filter->GetState(0, &state));
    EXPECT_EQ(State_Running, state);
    ASSERT_EQ(S_OK, filter->Stop());
    ASSERT_EQ(S_OK, filter->Stop());
    EXPECT_EQ(1, filter->stopCalls);
}

// A Pause that fails once streaming has started (the output's allocator
// cannot get its memory) leaves the filter stopped with nothing started, so
// the next run starts afresh and nothing waits for a Stop that does nothing.
TEST_F(ChainTest, APauseThatFailsAfterStreamingStartedUndoesTheStart) {
    test_graph::SinkOptions sinkOptions;
    sinkOptions.insistOnOwnAllocator = true;
    sinkOptions.ownAllocatorOutOfMemory = true;
    make({}, sinkOptions);
    connect();
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(E_OUTOFMEMORY, filter->Pause());
        EXPECT_EQ(E_OUTOFMEMORY, filter->Run(0));
        EXPECT_EQ(2 * (attempt + 1), filter->startCalls);
        EXPECT_EQ(filter->startCalls, filter->stopCalls);
        FILTER_STATE state = State_Running;
        ASSERT_EQ(S_OK, filter->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
        EXPECT_EQ(S_OK, filter->Stop());
        EXPECT_EQ(filter->startCalls, filter->stopCalls);
    }
}

// The output pin answers IMediaSeeking and IMediaPosition for the stream
// upstream: the source's duration and capabilities, and seeks that reach the
// source; IMediaPosition in seconds. A renderer's pass-through on its filter
// reaches the source through the filter the same way.
TEST_F(ChainTest, TheOutputPinPassesSeekingAndPositionUpstream) {
    constexpr LONGLONG second = 10000000;
    test_graph::SourceOptions sourceOptions;
    sourceOptions.seekableDuration = 5 * second;
    test_graph::SinkOptions sinkOptions;
    sinkOptions.passesSeekingUpstream = true;
    make(sourceOptions, sinkOptions);

    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(S_OK, filterOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
    LONGLONG duration = 0;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, seeking->GetDuration(&duration)) << "no upstream yet";
    connect();

    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(5 * second, duration);
    DWORD capabilities = 0;
    EXPECT_EQ(S_OK, seeking->GetCapabilities(&capabilities));
    EXPECT_NE(0u, capabilities & AM_SEEKING_CanSeekAbsolute);
    EXPECT_EQ(S_OK, seeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    LONGLONG position = 2 * second;
    EXPECT_EQ(S_OK, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    LONGLONG current = 0;
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&current));
    EXPECT_EQ(2 * second, current);
    // One identity: the face's IUnknown is the pin's, its references the filter's.
    IUnknown* viaFace = nullptr;
    IUnknown* viaPin = nullptr;
    seeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaFace));
    filterOut->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaPin));
    EXPECT_EQ(viaPin, viaFace);
    viaFace->Release();
    viaPin->Release();
    seeking->Release();

    IMediaPosition* inSeconds = nullptr;
    ASSERT_EQ(S_OK, filterOut->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&inSeconds)));
    REFTIME seconds = 0;
    EXPECT_EQ(S_OK, inSeconds->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(5.0, seconds);
    EXPECT_EQ(S_OK, inSeconds->put_CurrentPosition(1.5));
    EXPECT_EQ(S_OK, inSeconds->get_CurrentPosition(&seconds));
    EXPECT_DOUBLE_EQ(1.5, seconds);
    EXPECT_EQ(S_OK, inSeconds->put_StopTime(4.0));
    LONG canSeek = OAFALSE;
    EXPECT_EQ(S_OK, inSeconds->CanSeekBackward(&canSeek));
    EXPECT_EQ(OATRUE, canSeek);
    EXPECT_EQ(E_NOTIMPL, inSeconds->put_PrerollTime(0.5));
    inSeconds->Release();

    const std::vector<test_graph::SeekRequest> requests = source->seekRequests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(2 * second, requests[0].current);
    EXPECT_EQ(DWORD(AM_SEEKING_AbsolutePositioning), requests[0].currentFlags);
    EXPECT_EQ(15 * second / 10, requests[1].current);
    EXPECT_EQ(4 * second, requests[2].stop);
    EXPECT_EQ(DWORD(AM_SEEKING_NoPositioning), requests[2].currentFlags);

    // Through the renderer's pass-through on its filter as well.
    IMediaSeeking* rendererSeeking = nullptr;
    ASSERT_EQ(S_OK, sink->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&rendererSeeking)));
    duration = 0;
    EXPECT_EQ(S_OK, rendererSeeking->GetDuration(&duration));
    EXPECT_EQ(5 * second, duration);
    rendererSeeking->Release();
}

#ifdef _WIN32
// Scripting clients reach IMediaPosition by name, through the platform's
// type library of its graph control faces.
TEST_F(ChainTest, IMediaPositionIsReachedByNameThroughItsTypeInformation) {
    test_graph::SourceOptions sourceOptions;
    sourceOptions.seekableDuration = 25000000;
    make(sourceOptions);
    connect();
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, filterOut->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&dispatch)));
    UINT count = 0;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    ASSERT_EQ(1u, count);
    OLECHAR name[] = L"Duration";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                     nullptr, nullptr));
    EXPECT_EQ(VT_R8, result.vt);
    EXPECT_DOUBLE_EQ(2.5, result.dblVal);
    dispatch->Release();
}
#endif

TEST_F(ChainTest, SeekingThroughTheOutputPinOfAStreamThatCannotSeekIsNotImplemented) {
    make();
    connect();
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(S_OK, filterOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
    LONGLONG duration = 0;
    EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&duration));
    seeking->Release();
    // The input pin does not answer for the stream.
    void* none = nullptr;
    EXPECT_EQ(E_NOINTERFACE, filterIn->QueryInterface(IID_IMediaSeeking, &none));
}

TEST_F(ChainTest, PausingWithoutAnInputTellsDownstreamTheStreamHasEnded) {
    make();
    ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), nullptr));
    ASSERT_EQ(S_OK, sink->Pause());
    ASSERT_EQ(S_OK, filter->Pause());
    EXPECT_EQ(1, sink->endOfStreamCount());
}

}  // namespace
}  // namespace dshow_tests
