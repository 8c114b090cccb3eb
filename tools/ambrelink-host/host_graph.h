// The host's own small filter graph. A DirectX host connects the adapter's
// pins itself, but an in-place transform reconnects its other pin through
// its graph when a connection completes, so the filters need a graph to
// belong to. This one answers only that: it keeps its filters, connects pins
// directly and reconnects pins. No clock, no events.
//
// A filter asks for a reconnection from inside a connection, with its pins'
// lock held; the platform's graph makes it later, on a thread of its own
// that holds no such lock. This one makes it once the connecting call that
// led to the request has returned (ConnectDirect, or completeReconnections
// after a direct pin connection), so that no pin's lock is taken while
// another filter's is held the other way round.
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
    // Makes the reconnections asked for so far, and those they ask for in
    // turn; S_OK, or the first failure.
    HRESULT completeReconnections();

    int reconnections() const { return reconnectCount; }
    ULONG references() const { return referenceCount; }

private:
    HRESULT reconnectNow(IPin* pin);

    std::vector<IBaseFilter*> filters;
    std::vector<IPin*> pendingReconnections;  // referenced until made
    ULONG referenceCount = 1;
    int reconnectCount = 0;
};

}  // namespace ambrelink_host
