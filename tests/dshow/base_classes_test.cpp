// COM identity, the filter's faces and pins, media types, and the
// negotiation rules of the in-place pins.
#include "chain_fixture.h"
#include "dshow/wide_text.h"
#include "reconnect_recorder.h"

#include <chrono>
#include <future>
#include <thread>

namespace dshow_tests {
namespace {

// An outer object that aggregates a filter and counts what reaches it.
class CountingOuter : public IUnknown {
public:
    // Refuses every interface and clears the out pointer, so the only trace of a forwarded query
    // is the counter.
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        ++queries;
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counting starts at zero and destroys nothing, since the object lives on the test's stack.
    // The number is therefore exactly the references forwarded and not yet given back.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
    int queries = 0;
    int references = 0;
};

TEST(DshowUnknown, CountsStartAtZeroAndTheLastReleaseDestroys) {
    // The count covers the whole process, so the test compares with its starting value and not
    // with zero.
    const LONG before = CBaseObject::ObjectsActive();
    HRESULT hr = S_OK;
    // A new filter has no references. The query below takes the first one, and from then on the
    // matching Release may destroy the object.
    auto* filter = new NegatingFilter(nullptr, &hr);
    EXPECT_EQ(S_OK, hr);
    IBaseFilter* face = nullptr;
    ASSERT_EQ(S_OK, filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(1u, test_graph::referenceCount(face));
    // Asking for a pin makes the filter create its pins, so the last Release has to destroy those
    // along with the filter.
    EXPECT_NE(nullptr, filter->GetPin(1));  // pins count as objects too
    EXPECT_GT(CBaseObject::ObjectsActive(), before);
    EXPECT_EQ(0u, face->Release());
    EXPECT_EQ(before, CBaseObject::ObjectsActive());
}

TEST(DshowUnknown, AnAggregatedObjectForwardsItsFacesToTheOuterObject) {
    CountingOuter outer;
    HRESULT hr = S_OK;
    auto* filter = new NegatingFilter(&outer, &hr);
    IUnknown* inner = nullptr;
    // Asked for IUnknown, the non-delegating query gives the inner unknown. This is the one
    // pointer whose count controls the filter's life when an outer object is present.
    ASSERT_EQ(S_OK, filter->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&inner)));
    EXPECT_NE(static_cast<IUnknown*>(&outer), inner);
    EXPECT_EQ(0, outer.references) << "the inner unknown counts on its own";

    IBaseFilter* face = nullptr;
    // The inner unknown can find the filter's own interfaces, but the face it returns sends
    // AddRef, Release and QueryInterface to the outer object.
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&face)));
    EXPECT_EQ(1, outer.references) << "the face's reference goes to the outer object";
    void* other = nullptr;
    // Goes straight to the outer object, which refuses it, so other needs no Release.
    face->QueryInterface(IID_IPin, &other);
    EXPECT_EQ(1, outer.queries);
    face->Release();
    EXPECT_EQ(0, outer.references);
    // Released last: giving back the face only lowered the outer count, and it is this call that
    // destroys the filter.
    EXPECT_EQ(0u, inner->Release());
}

TEST(DshowBaseFilter, AnswersItsFacesAndTheirQuestions) {
    // The filter comes with one reference that the test owns. Each successful query adds one and
    // must be paired with a Release for the final count to reach zero.
    NegatingFilter* filter = NegatingFilter::create();
    const IID answered[] = {IID_IUnknown, IID_IBaseFilter, IID_IMediaFilter, IID_IPersist, IID_IAMovieSetup};
    for (const IID& iid : answered) {
        void* face = nullptr;
        EXPECT_EQ(S_OK, filter->QueryInterface(iid, &face));
        static_cast<IUnknown*>(face)->Release();
    }
    void* none = nullptr;
    // IPin belongs to the pins, not to the filter. The refusal must also leave the out pointer
    // null.
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IPin, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, filter->QueryInterface(IID_IBaseFilter, nullptr));

    CLSID classId = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&classId));
    EXPECT_EQ(negatingFilterClassId, classId);
    LPWSTR vendor = nullptr;
    EXPECT_EQ(E_NOTIMPL, filter->QueryVendorInfo(&vendor));
    EXPECT_EQ(nullptr, filter->GetSetupData());
    EXPECT_EQ(S_FALSE, filter->Register()) << "no setup data: nothing to register";
    EXPECT_EQ(S_FALSE, filter->Unregister());

    // Outside a graph the pointer is null and the name empty, so there is no graph reference to
    // give back.
    FILTER_INFO info;
    EXPECT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_EQ(0, info.achName[0]);
    EXPECT_EQ(0u, filter->Release());
}

// Events go to the event sink of the graph the filter joined, which it holds
// without a reference; EC_COMPLETE names the filter. Outside a graph there
// is no one to tell.
TEST(DshowBaseFilter, PostsEventsToTheGraphItJoined) {
    NegatingFilter* filter = NegatingFilter::create();
    EXPECT_EQ(E_NOTIMPL, filter->NotifyEvent(EC_ERRORABORT, E_FAIL, 0));
    test_graph::ReconnectRecorder graph(1);
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, OLESTR("negator")));
    EXPECT_EQ(1, graph.references);
    EXPECT_EQ(S_OK, filter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 7));
    EXPECT_EQ(S_OK, filter->NotifyEvent(EC_COMPLETE, S_OK, 0));
    ASSERT_EQ(2u, graph.events.size());
    EXPECT_EQ(EC_ERRORABORT, graph.events[0].code);
    // The result code travels as a pointer-sized integer and is narrowed again for the comparison.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, HRESULT(graph.events[0].param1));
    EXPECT_EQ(7, graph.events[0].param2);
    EXPECT_EQ(EC_COMPLETE, graph.events[1].code);
    // The caller passed 0 as the last parameter; the filter put its own address there. The cast to
    // IBaseFilter matters because an object with several bases can have a different address for
    // each.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(filter)), graph.events[1].param2);
    // Leaving the graph clears the sink: the next event finds no receiver and the recorded count
    // stays at two. It also has to happen before the recorder, a local object, goes away.
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(E_NOTIMPL, filter->NotifyEvent(EC_COMPLETE, S_OK, 0));
    EXPECT_EQ(2u, graph.events.size());
    EXPECT_EQ(0u, filter->Release());
}

TEST(DshowBaseFilter, HasTwoPinsNamedInputAndOutput) {
    NegatingFilter* filter = NegatingFilter::create();
    EXPECT_EQ(2, filter->GetPinCount());
    IEnumPins* pins = nullptr;
    ASSERT_EQ(S_OK, filter->EnumPins(&pins));
    IPin* found[3] = {};
    ULONG fetched = 0;
    // Three are asked for and two exist, so Next answers S_FALSE yet still delivers both, with
    // fetched giving the usable number.
    EXPECT_EQ(S_FALSE, pins->Next(3, found, &fetched));
    ASSERT_EQ(2u, fetched);
    const struct {
        const WCHAR* name;
        PIN_DIRECTION direction;
    } expected[] = {{OLESTR("Input"), PINDIR_INPUT}, {OLESTR("Output"), PINDIR_OUTPUT}};
    for (int i = 0; i < 2; ++i) {
        PIN_INFO info;
        ASSERT_EQ(S_OK, found[i]->QueryPinInfo(&info));
        EXPECT_EQ(static_cast<IBaseFilter*>(filter), info.pFilter);
        // QueryPinInfo returns the filter with a reference. Keeping it would stop the last Release
        // from reaching zero.
        info.pFilter->Release();
        EXPECT_EQ(expected[i].direction, info.dir);
        EXPECT_TRUE(dshow_text::wideEqual(expected[i].name, info.achName));
        // The text is allocated for the caller, who frees it with CoTaskMemFree. Looking it up
        // again must lead to the same pin.
        LPWSTR id = nullptr;
        ASSERT_EQ(S_OK, found[i]->QueryId(&id));
        IPin* byId = nullptr;
        EXPECT_EQ(S_OK, filter->FindPin(id, &byId));
        EXPECT_EQ(found[i], byId);
        // FindPin gave a reference besides the one from Next, so each pin is released twice in a
        // pass.
        byId->Release();
        CoTaskMemFree(id);
        found[i]->Release();
    }
    IPin* missing = nullptr;
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(OLESTR("Sideways"), &missing));
    pins->Release();
    EXPECT_EQ(0u, filter->Release());
}

// A filter whose pins take a while to make: between the two it lets another
// thread ask for the output pin (waiting at most half a second for it).
class SlowPinsFilter : public NegatingFilter {
public:
    SlowPinsFilter() : NegatingFilter(nullptr, &result) {}

    // The two signals fix the order: inputMade lets the other thread start asking, and
    // otherThreadAsked reports that it has its answers.
    std::promise<void> inputMade;
    std::shared_future<void> otherThreadAsked;
    HRESULT result = S_OK;

protected:
    // Stops at the moment when the input exists and the output does not. The wait needs its limit:
    // if GetPin holds the other thread back until both pins are made, that thread cannot signal
    // before this method returns, and an unlimited wait would never end.
    HRESULT CreatePins() override {
        m_pInput = new CTransInPlaceInputPin("slow input", this, &result, OLESTR("Input"));
        inputMade.set_value();
        otherThreadAsked.wait_for(std::chrono::milliseconds(500));
        m_pOutput = new CTransInPlaceOutputPin("slow output", this, &result, OLESTR("Output"));
        return result;
    }
};

TEST(DshowBaseFilter, AThreadAskingForPinsWhileTheyAreMadeGetsBoth) {
    auto* filter = new SlowPinsFilter;
    // A new filter starts at zero; this is the reference that the last Release gives back.
    filter->AddRef();
    std::promise<void> asked;
    // Set before any pin is asked for, because CreatePins waits on this future and it must be
    // valid by then.
    filter->otherThreadAsked = asked.get_future().share();
    std::future<void> inputMade = filter->inputMade.get_future();
    CBasePin* seenOutput = nullptr;
    CBasePin* seenInput = nullptr;
    std::thread other([&] {
        inputMade.wait();
        // Asks for the output first, the pin still missing at this moment. A filter that took an
        // existing input as proof that both were ready would return null here.
        seenOutput = filter->GetPin(1);
        seenInput = filter->GetPin(0);
        asked.set_value();
    });
    // Runs CreatePins on this thread, while the other one sleeps until the input has been made.
    CBasePin* input = filter->GetPin(0);
    other.join();
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(input, seenInput);
    EXPECT_NE(nullptr, seenOutput);
    EXPECT_EQ(filter->GetPin(1), seenOutput);
    EXPECT_EQ(0u, filter->Release());
}

TEST(DshowMediaType, CopiesCompareAndOwnTheirFormatBlock) {
    CMediaType a = floatStereo();
    CMediaType b(a);
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.Format(), b.Format()) << "a deep copy";
    EXPECT_EQ(sizeof(WAVEFORMATEX), b.FormatLength());
    // Changes only the copy's block. If both shared one block, they would still compare equal.
    reinterpret_cast<WAVEFORMATEX*>(b.Format())->nSamplesPerSec = 48000;
    EXPECT_TRUE(a != b);

    // Both the structure and its format block are allocated here, and DeleteMediaType frees both.
    AM_MEDIA_TYPE* made = CreateMediaType(&a);
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(a == CMediaType(*made));
    DeleteMediaType(made);

    // The structure is the caller's own and may start uninitialised, as CopyMediaType fills it.
    // FreeMediaType then frees only the format block and clears its pointer and length.
    AM_MEDIA_TYPE plain;
    ASSERT_EQ(S_OK, CopyMediaType(&plain, &a));
    EXPECT_EQ(0, std::memcmp(plain.pbFormat, a.pbFormat, a.cbFormat));
    FreeMediaType(plain);
    EXPECT_EQ(nullptr, plain.pbFormat);
    EXPECT_EQ(0u, plain.cbFormat);

    // Without a major type it is not valid, and it also counts as partial.
    CMediaType empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_TRUE(empty.IsPartiallySpecified());
    EXPECT_FALSE(a.IsPartiallySpecified());
}

TEST(DshowMediaType, TypesDifferingInAnyOnePartAreDifferent) {
    const CMediaType base = floatStereo();
    CMediaType major = base, sub = base, formatType = base, longer = base, bytes = base;
    major.SetType(&MEDIATYPE_Video);
    sub.SetSubtype(&MEDIASUBTYPE_PCM);
    formatType.SetFormatType(&FORMAT_None);
    // Growing the block keeps the old bytes. The two new ones are set so that the contents are
    // defined and the variant differs in length before anything else.
    longer.ReallocFormatBuffer(base.FormatLength() + 2);  // the same bytes, and two more
    longer.Format()[base.FormatLength()] = longer.Format()[base.FormatLength() + 1] = 0;
    // The length stays the same, so only a comparison of the bytes themselves can find this
    // difference.
    reinterpret_cast<WAVEFORMATEX*>(bytes.Format())->nBlockAlign = 4;
    const struct {
        const char* part;
        const CMediaType* other;
    } cases[] = {{"major type", &major}, {"subtype", &sub}, {"format type", &formatType},
                 {"format length", &longer}, {"format bytes", &bytes}};
    for (const auto& c : cases) {
        // Compared in both directions, so a comparison that looks at just one side's length or
        // bytes would be caught.
        EXPECT_TRUE(base != *c.other) << c.part;
        EXPECT_TRUE(*c.other != base) << c.part;
    }
    EXPECT_TRUE(base == CMediaType(base));
}

TEST(DshowMediaType, PartialTypesMatchOnWhatTheyName) {
    const CMediaType full = floatStereo();
    // Only the major type is named; the parts left empty match anything.
    CMediaType audioOnly(&MEDIATYPE_Audio);
    CMediaType video(&MEDIATYPE_Video);
    CMediaType pcm(&MEDIATYPE_Audio);
    pcm.SetSubtype(&MEDIASUBTYPE_PCM);
    CMediaType otherRate = test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32);
    const struct {
        const CMediaType* partial;
        // The PCM type agrees in major type but fails on the subtype it names. The 48000 Hz type
        // names a format too, and there the rate differs, while the full type matches itself.
        bool matches;
    } cases[] = {{&audioOnly, true}, {&video, false}, {&pcm, false}, {&full, true}, {&otherRate, false}};
    for (const auto& c : cases) EXPECT_EQ(c.matches, full.MatchesPartial(c.partial));
}

TEST_F(ChainTest, InAGraphCompletingOneConnectionAsksToReconnectTheOther) {
    make();
    test_graph::ReconnectRecorder graph;
    // Joined before connecting, since it is the graph that receives the request to reconnect.
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(&graph, OLESTR("negator")));
    FILTER_INFO info;
    ASSERT_EQ(S_OK, filter->QueryFilterInfo(&info));
    EXPECT_EQ(&graph, info.pGraph);
    EXPECT_EQ(1, graph.references) << "QueryFilterInfo hands out a reference";
    EXPECT_TRUE(dshow_text::wideEqual(OLESTR("negator"), info.achName));
    info.pGraph->Release();
    EXPECT_EQ(0, graph.references) << "joining keeps none";

    // The output has no connection yet, so there is no second one to bring into line.
    ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
    EXPECT_TRUE(graph.reconnected.empty()) << "nothing to reconnect yet";
    ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), nullptr));
    ASSERT_EQ(1u, graph.reconnected.size());
    // Completing the output names the input pin, the side that was connected earlier and may now
    // have to agree on its type again.
    EXPECT_EQ(static_cast<IPin*>(filterIn), graph.reconnected[0]);
    // The recorder is a local and the filter holds no reference to it, so the filter must leave
    // before the recorder is destroyed.
    ASSERT_EQ(S_OK, filter->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(ChainTest, OutsideAGraphBothConnectionsStandWithoutAReconnect) {
    make();
    connect();
    EXPECT_TRUE(filterIn->IsConnected());
    EXPECT_TRUE(filterOut->IsConnected());
    // Equal types on both sides are what lets the second connection stand when no graph can
    // reconnect the first.
    EXPECT_TRUE(filterIn->CurrentMediaType() == filterOut->CurrentMediaType());
}

// Upstream takes a second rate too, so the second pin can be offered a type
// the first did not agree: outside a graph no one could reconcile the two,
// and that second connection is refused, whichever pin it is.
class OutsideAGraphTest : public ChainTest, public ::testing::WithParamInterface<ConnectOrder> {};

TEST_P(OutsideAGraphTest, ASecondConnectionWithAnotherTypeIsRefused) {
    const CMediaType otherRate = test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32);
    test_graph::SourceOptions twoRates;
    // Makes the upstream pin accept this rate, so the refusal below comes from the mismatch
    // between the two connections and not from a type that upstream rejects.
    twoRates.alsoAccepted.push_back(otherRate);
    make(twoRates);
    IPin* peer = nullptr;
    if (GetParam() == ConnectOrder::InputFirst) {
        ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
        // The input already runs at the first type while this connection asks for 48000 Hz, so the
        // second one fails.
        EXPECT_EQ(VFW_E_NOT_IN_GRAPH, filterOut->Connect(sink->inputPin(), &otherRate));
        EXPECT_FALSE(filterOut->IsConnected());
        // A failed connection is undone at both ends: the far pin must not keep a peer either.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, sink->inputPin()->ConnectedTo(&peer));
    } else {
        // With the input still free there is nothing to conflict with, so 48000 Hz is accepted.
        // The source then proposes its own type and meets the mismatch.
        ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), &otherRate));
        EXPECT_EQ(VFW_E_NOT_IN_GRAPH, source->outputPin()->Connect(filterIn, nullptr));
        EXPECT_FALSE(filterIn->IsConnected());
        EXPECT_EQ(VFW_E_NOT_CONNECTED, source->outputPin()->ConnectedTo(&peer));
    }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, OutsideAGraphTest,
                         ::testing::Values(ConnectOrder::InputFirst, ConnectOrder::OutputFirst),
                         [](const ::testing::TestParamInfo<ConnectOrder>& info) {
                             // Becomes part of the test's name, where gtest allows only letters,
                             // digits and underscores.
                             return std::string(info.param == ConnectOrder::InputFirst ? "InputFirst" : "OutputFirst");
                         });

TEST_F(ChainTest, InPlacePinsOfferTheirNeighboursTypesAndNoneOfTheirOwn) {
    make();
    IEnumMediaTypes* types = nullptr;
    // Each pin takes its list from the pin beyond the other side. Before any connection there is
    // no neighbour to ask.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, filterOut->EnumMediaTypes(&types));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, filterIn->EnumMediaTypes(&types));
    CMediaType own;
    // The filter has no type list to offer, while its check of a pair accepts even an empty type.
    EXPECT_EQ(E_UNEXPECTED, filter->GetMediaType(0, &own));
    EXPECT_EQ(S_OK, filter->CheckTransform(&own, &own));

    ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
    // Now the list comes from the source through the connected input. It holds one type, so the
    // second Next answers S_FALSE.
    ASSERT_EQ(S_OK, filterOut->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* offered = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, types->Next(1, &offered, &fetched));
    EXPECT_TRUE(floatStereo() == CMediaType(*offered));
    // Next hands over an allocated type that the caller must free.
    DeleteMediaType(offered);
    EXPECT_EQ(S_FALSE, types->Next(1, &offered, &fetched));
    types->Release();

    // The output takes only what the upstream pin would take too.
    CMediaType otherRate = test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32);
    EXPECT_EQ(S_FALSE, filterOut->QueryAccept(&otherRate));
    CMediaType same = floatStereo();
    EXPECT_EQ(S_OK, filterOut->QueryAccept(&same));
}

TEST_F(ChainTest, RefusedTypesDoNotConnect) {
    make({}, {}, test_graph::audioType(WAVE_FORMAT_PCM, 2, 44100, 16));
    // With no type given, the pins try what they can offer and report that nothing was acceptable.
    // A named type, as below, is tried alone and gives a different error.
    EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, source->outputPin()->Connect(filterIn, nullptr));
    CMediaType pcm = test_graph::audioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, source->outputPin()->Connect(filterIn, &pcm));
    EXPECT_FALSE(filterIn->IsConnected());
    // The attempt ended before an allocator was agreed, so the source holds none.
    EXPECT_EQ(nullptr, source->connectionAllocator());
    // Starts as junk to prove that a failed ConnectedTo clears it.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, filterIn->ConnectedTo(&peer));
    EXPECT_EQ(nullptr, peer);
    AM_MEDIA_TYPE type;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, filterIn->ConnectionMediaType(&type));
}

TEST_F(ChainTest, ConnectedPinsReportTheirPeerAndType) {
    make();
    connect();
    IPin* peer = nullptr;
    ASSERT_EQ(S_OK, filterIn->ConnectedTo(&peer));
    EXPECT_EQ(source->outputPin(), peer);
    // ConnectedTo returns the peer with a reference that the caller gives back.
    peer->Release();
    AM_MEDIA_TYPE type;
    ASSERT_EQ(S_OK, filterOut->ConnectionMediaType(&type));
    EXPECT_TRUE(floatStereo() == CMediaType(type));
    // The structure is local and only the format block was allocated, so FreeMediaType is used and
    // not DeleteMediaType.
    FreeMediaType(type);
    EXPECT_EQ(E_NOTIMPL, filterIn->QueryInternalConnections(nullptr, nullptr));
    IMemInputPin* transport = nullptr;
    ASSERT_EQ(S_OK, filterIn->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&transport)));
    // S_OK means that Receive may block, and S_FALSE that it never does.
    EXPECT_EQ(S_OK, transport->ReceiveCanBlock());
    transport->Release();
}

// The input may block in Receive when the pin it feeds may; with its output
// not connected there is no one to ask, and it may block.
TEST_F(ChainTest, ReceiveCanBlockAsksOnlyAConnectedDownstreamPin) {
    test_graph::SinkOptions neverBlocking;
    neverBlocking.receiveNeverBlocks = true;
    make({}, neverBlocking);
    // Only the input is connected at first. The same interface pointer is asked again after the
    // output connects, so the answer must be worked out at each call and not fixed at connection.
    ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
    IMemInputPin* transport = nullptr;
    ASSERT_EQ(S_OK, filterIn->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&transport)));
    EXPECT_EQ(S_OK, transport->ReceiveCanBlock()) << "output not connected";
    ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), nullptr));
    EXPECT_EQ(S_FALSE, transport->ReceiveCanBlock()) << "feeding a pin that never blocks";
    transport->Release();
}

}  // namespace
}  // namespace dshow_tests
