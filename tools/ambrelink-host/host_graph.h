// The host's own small filter graph. A DirectX host connects the adapter's
// pins itself, but an in-place transform reconnects its other pin through
// its graph when a connection completes, so the filters need a graph to
// belong to. This one answers only that: it keeps its filters, connects pins
// directly and performs reconnections at once. No clock, no events.
#pragma once

#include "dshow/streams.h"

#include <vector>

namespace ambrelink_host {

class HostGraph final : public IFilterGraph {
public:
    HostGraph() = default;
    ~HostGraph();
    HostGraph(const HostGraph&) = delete;
    HostGraph& operator=(const HostGraph&) = delete;

    // IUnknown. The graph lives on the host's stack; counting still tells
    // whether the filters returned the references they took.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IFilterGraph.
    STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** filters) override;
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Reconnect(IPin* pin) override;
    STDMETHODIMP Disconnect(IPin* pin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // Removes every filter (each leaves the graph) in the reverse order of adding.
    void removeAll();

    int reconnections() const { return reconnectCount; }
    ULONG references() const { return referenceCount; }

private:
    std::vector<IBaseFilter*> filters;
    ULONG referenceCount = 1;
    int reconnectCount = 0;
    int reconnectDepth = 0;
};

}  // namespace ambrelink_host
