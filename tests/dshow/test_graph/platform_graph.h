// The platform's own filter graph manager (Wine's, when the tests run
// there), for tests that put filters into a real graph. Windows only.
#pragma once

#include <initializer_list>

#include "dshow/streams.h"

namespace test_graph {

class PlatformGraph {
public:
    PlatformGraph() = default;
    // Leaves COM if open() entered it.
    ~PlatformGraph();
    PlatformGraph(const PlatformGraph&) = delete;
    PlatformGraph& operator=(const PlatformGraph&) = delete;

    // Enters COM on this thread and makes the graph manager and its media
    // control. S_OK, or the first call's failure.
    HRESULT open();
    // Stops the graph, removes the filters given (null ones skipped; removing
    // a filter disconnects its pins) and releases the graph. Returns the
    // graph's reference count after that release: 0 when nothing else
    // holds it.
    ULONG close(std::initializer_list<IBaseFilter*> filters);

    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;

private:
    bool m_comEntered = false;
};

}  // namespace test_graph
