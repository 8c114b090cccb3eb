// The copying transform base: each input sample becomes a new output sample
// from the output's allocator, with the input's times and flags.
#include "chain_fixture.h"

namespace dshow_tests {
namespace {

// {3B8E61F0-2A7C-4D19-B5E4-7F0A9C2D6E12}
const CLSID copyingNegatorClassId = {0x3B8E61F0, 0x2A7C, 0x4D19, {0xB5, 0xE4, 0x7F, 0x0A, 0x9C, 0x2D, 0x6E, 0x12}};

class CopyingNegator : public CTransformFilter {
public:
    CopyingNegator() : CTransformFilter("copying negator", nullptr, copyingNegatorClassId) {}

    HRESULT CheckInputType(const CMediaType* type) override {
        return *type == floatStereo() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return type->Set(m_pInput->CurrentMediaType());
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES wanted = {2, 4096, 1, 0}, actual = {};
        if (request->cbAlign > 1) wanted.cbAlign = request->cbAlign;
        return allocator->SetProperties(&wanted, &actual);
    }
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
        BYTE* from = nullptr;
        BYTE* to = nullptr;
        in->GetPointer(&from);
        out->GetPointer(&to);
        const LONG length = in->GetActualDataLength();
        for (LONG i = 0; i + 4 <= length; i += 4) {
            float v;
            std::memcpy(&v, from + i, 4);
            v = -v;
            std::memcpy(to + i, &v, 4);
        }
        out->SetActualDataLength(length);
        return S_OK;
    }
};

TEST(DshowTransformFilter, EachSampleIsTransformedIntoAnOutputBufferWithItsProperties) {
    const LONG baseline = CBaseObject::ObjectsActive();
    auto* source = test_graph::TestSource::create(floatStereo());
    auto* filter = new CopyingNegator;
    filter->AddRef();
    auto* sink = test_graph::TestSink::create();
    IPin* in = filter->GetPin(0);
    IPin* out = filter->GetPin(1);
    ASSERT_EQ(S_OK, source->outputPin()->Connect(in, nullptr));
    ASSERT_EQ(S_OK, out->Connect(sink->inputPin(), nullptr));
    EXPECT_NE(source->connectionAllocator(), sink->connectionAllocator());
    ASSERT_EQ(S_OK, sink->Run(0));
    ASSERT_EQ(S_OK, filter->Run(0));
    ASSERT_EQ(S_OK, source->Run(0));

    auto bytes = floatBytes({1.0f, -2.0f, 0.5f, 4.0f});
    test_graph::SampleProperties p;
    p.hasTime = true;
    p.start = 40;
    p.stop = 80;
    p.syncPoint = true;
    p.hasMediaTime = true;
    p.mediaStart = 7;
    p.mediaStop = 9;
    auto delivery = source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), p);
    EXPECT_EQ(S_OK, delivery.result);
    EXPECT_EQ(S_OK, source->deliverEndOfStream());

    auto received = sink->received();
    ASSERT_EQ(1u, received.size());
    EXPECT_NE(delivery.sample, received[0].sample);
    EXPECT_EQ((std::vector<float>{-1.0f, 2.0f, -0.5f, -4.0f}), floatsOf(received[0].bytes));
    EXPECT_EQ(p, received[0].properties);
    EXPECT_EQ(bytes, delivery.bytesAfter) << "the input is left as it was";
    EXPECT_EQ(1, sink->endOfStreamCount());

    IPin* byAlias = nullptr;
    ASSERT_EQ(S_OK, filter->FindPin(OLESTR("Out"), &byAlias));
    EXPECT_EQ(out, byAlias);
    byAlias->Release();

    sink->Stop();
    filter->Stop();
    source->Stop();
    for (IPin* pin : {source->outputPin(), in, out, sink->inputPin()}) pin->Disconnect();
    EXPECT_EQ(0u, source->Release());
    EXPECT_EQ(0u, filter->Release());
    EXPECT_EQ(0u, sink->Release());
    EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
}

}  // namespace
}  // namespace dshow_tests
