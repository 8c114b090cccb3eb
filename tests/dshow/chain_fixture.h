// A test source, the negating in-place filter and a test sink, connected
// pin to pin, for the tests of the streaming path.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "negating_filter.h"
#include "test_graph.h"

namespace dshow_tests {

inline std::vector<BYTE> floatBytes(const std::vector<float>& values) {
    std::vector<BYTE> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

inline std::vector<float> floatsOf(const std::vector<BYTE>& bytes) {
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

inline CMediaType floatStereo() { return test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32); }

enum class ConnectOrder { InputFirst, OutputFirst };

inline void PrintTo(ConnectOrder order, std::ostream* out) {
    *out << (order == ConnectOrder::InputFirst ? "input first" : "output first");
}

class ChainTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = CBaseObject::ObjectsActive(); }

    void make(const test_graph::SourceOptions& sourceOptions = {}, const test_graph::SinkOptions& sinkOptions = {},
              const CMediaType& type = floatStereo()) {
        source = test_graph::TestSource::create(type, sourceOptions);
        filter = NegatingFilter::create();
        // The sink proposes the stream's type, so the filter's output can
        // connect before its input.
        test_graph::SinkOptions proposing = sinkOptions;
        if (proposing.proposals.empty()) proposing.proposals.push_back(type);
        sink = test_graph::TestSink::create(proposing);
        filterIn = filter->GetPin(0);
        filterOut = filter->GetPin(1);
    }

    void connect(ConnectOrder order = ConnectOrder::InputFirst) {
        if (order == ConnectOrder::InputFirst) {
            ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
            ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), nullptr));
        } else {
            ASSERT_EQ(S_OK, filterOut->Connect(sink->inputPin(), nullptr));
            ASSERT_EQ(S_OK, source->outputPin()->Connect(filterIn, nullptr));
        }
    }

    // Downstream first, as a graph does it.
    void run() {
        ASSERT_EQ(S_OK, sink->Run(0));
        ASSERT_EQ(S_OK, filter->Run(0));
        ASSERT_EQ(S_OK, source->Run(0));
    }

    void stop() {
        EXPECT_EQ(S_OK, sink->Stop());
        EXPECT_EQ(S_OK, filter->Stop());
        EXPECT_EQ(S_OK, source->Stop());
    }

    void disconnectAll() {
        for (IPin* pin : {source->outputPin(), static_cast<IPin*>(filterIn), static_cast<IPin*>(filterOut),
                          sink->inputPin()})
            pin->Disconnect();
    }

    void TearDown() override {
        if (source) {
            stop();
            disconnectAll();
            EXPECT_EQ(1u, test_graph::referenceCount(static_cast<IBaseFilter*>(filter)));
            EXPECT_EQ(0u, source->Release());
            EXPECT_EQ(0u, filter->Release());
            EXPECT_EQ(0u, sink->Release());
        }
        EXPECT_EQ(baseline, CBaseObject::ObjectsActive()) << "every base-class object is destroyed";
    }

    LONG baseline = 0;
    test_graph::TestSource* source = nullptr;
    NegatingFilter* filter = nullptr;
    test_graph::TestSink* sink = nullptr;
    CBasePin* filterIn = nullptr;
    CBasePin* filterOut = nullptr;
};

}  // namespace dshow_tests
