/*
 * Opens and closes a real filter graph; close() has to come before destruction, because the
 * destructor only leaves COM.
 */
#include "platform_graph.h"

namespace test_graph {

PlatformGraph::~PlatformGraph() {
    if (m_comEntered) CoUninitialize();
}

HRESULT PlatformGraph::open() {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) return hr;
    // Set only after success, S_FALSE included, so that CoUninitialize balances CoInitialize.
    m_comEntered = true;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) return hr;
    return graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
}

ULONG PlatformGraph::close(std::initializer_list<IBaseFilter*> filters) {
    if (control) {
        control->Stop();
        // Released before the graph, so this reference is not in the count returned.
        control->Release();
        control = nullptr;
    }
    if (!graph) return 0;
    for (IBaseFilter* filter : filters)
        if (filter) graph->RemoveFilter(filter);
    const ULONG remaining = graph->Release();
    graph = nullptr;
    return remaining;
}

}  // namespace test_graph
