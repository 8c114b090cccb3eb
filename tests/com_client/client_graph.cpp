#include "client_graph.h"

#include "filter_client.h"

namespace com_client {

ClientGraph::~ClientGraph() { close(); }

std::vector<BYTE> ClientGraph::push(const std::vector<BYTE>& bytes) {
    sink->clearRecords();
    const auto delivery = source->deliver(bytes.data(), static_cast<LONG>(bytes.size()));
    EXPECT_EQ(S_OK, delivery.result);
    return sink->allBytes();
}

#ifdef _WIN32

HRESULT ClientGraph::build(IBaseFilter* filterUnderTest, const CMediaType& type, LONG bufferSize) {
    HRESULT hr = platform.open();
    if (FAILED(hr)) return hr;
    filter = filterUnderTest;
    test_graph::SourceOptions options;
    options.bufferSize = bufferSize;
    source = test_graph::TestSource::create(type, options);
    sink = test_graph::TestSink::create();
    IGraphBuilder* graph = platform.graph;
    if (FAILED(hr = graph->AddFilter(source, OLESTR("client source")))) return hr;
    if (FAILED(hr = graph->AddFilter(filter, OLESTR("adapter")))) return hr;
    if (FAILED(hr = graph->AddFilter(sink, OLESTR("client sink")))) return hr;
    IPin* input = findPin(filter, OLESTR("Input"));
    IPin* output = findPin(filter, OLESTR("Output"));
    if (!input || !output) hr = VFW_E_NOT_FOUND;
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(source->outputPin(), input, nullptr);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(output, sink->inputPin(), nullptr);
    if (input) input->Release();
    if (output) output->Release();
    return hr;
}

HRESULT ClientGraph::run() {
    HRESULT hr = platform.control->Run();
    if (FAILED(hr)) return hr;
    OAFilterState state = State_Stopped;
    hr = platform.control->GetState(2000, &state);
    if (FAILED(hr)) return hr;
    return state == State_Running ? S_OK : E_FAIL;
}

HRESULT ClientGraph::stop() { return platform.control->Stop(); }

ULONG ClientGraph::close() {
    const ULONG remaining = platform.close({source, filter, sink});
    filter = nullptr;
    if (source) source->Release();
    if (sink) sink->Release();
    source = nullptr;
    sink = nullptr;
    return remaining;
}

#else

HRESULT ClientGraph::build(IBaseFilter* filterUnderTest, const CMediaType& type, LONG bufferSize) {
    filter = filterUnderTest;
    test_graph::SourceOptions options;
    options.bufferSize = bufferSize;
    source = test_graph::TestSource::create(type, options);
    sink = test_graph::TestSink::create();
    filterInput = findPin(filter, OLESTR("Input"));
    filterOutput = findPin(filter, OLESTR("Output"));
    if (!filterInput || !filterOutput) return VFW_E_NOT_FOUND;
    HRESULT hr = source->outputPin()->Connect(filterInput, &type);
    if (SUCCEEDED(hr)) hr = filterOutput->Connect(sink->inputPin(), &type);
    return hr;
}

// Downstream first, as a graph manager changes states.
HRESULT ClientGraph::run() {
    for (IBaseFilter* each : {static_cast<IBaseFilter*>(sink), filter, static_cast<IBaseFilter*>(source)}) {
        HRESULT hr = each->Run(0);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT ClientGraph::stop() {
    HRESULT result = S_OK;
    for (IBaseFilter* each : {static_cast<IBaseFilter*>(sink), filter, static_cast<IBaseFilter*>(source)}) {
        HRESULT hr = each->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

ULONG ClientGraph::close() {
    if (filter) stop();
    if (source) source->outputPin()->Disconnect();
    if (filterInput) {
        filterInput->Disconnect();
        filterInput->Release();
    }
    if (filterOutput) {
        filterOutput->Disconnect();
        filterOutput->Release();
    }
    if (sink) sink->inputPin()->Disconnect();
    filterInput = filterOutput = nullptr;
    filter = nullptr;
    if (source) source->Release();
    if (sink) sink->Release();
    source = nullptr;
    sink = nullptr;
    return 0;
}

#endif

}  // namespace com_client
