// A test source, the adapter filter and a test sink, connected pin to pin
// and driven through their IMediaFilter faces, for the tests that stream
// buffers through the filter as the base classes deliver them.
#pragma once

#include "filter_fixture.h"
#include "test_graph.h"

#include <gtest/gtest.h>

namespace filter_testing {

class StreamChain {
public:
    StreamChain(const ambrelink::PluginEntry& entry, const CMediaType& type, LONG bufferBytes = 65536);
    ~StreamChain();
    StreamChain(const StreamChain&) = delete;
    StreamChain& operator=(const StreamChain&) = delete;

    // Source to filter, then filter to sink; S_OK when both connected.
    HRESULT connect();
    // Downstream first, as a graph does it; and the reverse order to stop.
    void run();
    void stop();
    // Hands one buffer downstream; the bytes the sink received for it.
    std::vector<BYTE> push(const std::vector<uint8_t>& bytes);

    MadeFilter filter;
    test_graph::TestSource* source = nullptr;
    test_graph::TestSink* sink = nullptr;
    IPin* filterIn = nullptr;
    IPin* filterOut = nullptr;
};

}  // namespace filter_testing
