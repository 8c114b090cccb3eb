// A source, the filter under test and a sink, put together the way the
// platform does it. On Windows that is the platform's own filter graph
// manager (Wine's, under Wine): the three filters are added to a real graph,
// connected with ConnectDirect and run and stopped through IMediaControl.
// The native stand-in has no graph manager, so there the pins are connected
// directly and each filter is run and stopped through IMediaFilter.
//
// Source and sink are the project's test filters (built on our DirectShow
// base classes, not on anything of the adapter); samples are delivered on
// the caller's thread.
#pragma once

#include "test_graph.h"
#ifdef _WIN32
#include "platform_graph.h"
#endif

#include <vector>

namespace com_client {

class ClientGraph {
public:
    ClientGraph() = default;
    // Closes what close() has not.
    ~ClientGraph();
    ClientGraph(const ClientGraph&) = delete;
    ClientGraph& operator=(const ClientGraph&) = delete;

    // Source -> filter -> sink with the source offering this type in
    // buffers of bufferSize bytes. S_OK or the first failure.
    HRESULT build(IBaseFilter* filter, const CMediaType& type, LONG bufferSize);
    HRESULT run();
    HRESULT stop();
    // One buffer through the chain; the bytes the sink received for it.
    std::vector<BYTE> push(const std::vector<BYTE>& bytes);
    // Stops, takes the chain apart and releases the source, the sink and
    // (on Windows) the graph. Returns what still holds the graph: 0 when
    // nothing does.
    ULONG close();

    // The chain's own source and sink (no reference), null before build().
    test_graph::TestSource* sourceFilter() const { return source; }
    test_graph::TestSink* sinkFilter() const { return sink; }

private:
    IBaseFilter* filter = nullptr;  // not referenced: the test holds it
    test_graph::TestSource* source = nullptr;
    test_graph::TestSink* sink = nullptr;
#ifdef _WIN32
    test_graph::PlatformGraph platform;
#else
    IPin* filterInput = nullptr;
    IPin* filterOutput = nullptr;
#endif
};

}  // namespace com_client
