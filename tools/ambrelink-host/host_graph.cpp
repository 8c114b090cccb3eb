#include "host_graph.h"

#include <algorithm>

namespace ambrelink_host {

HostGraph::~HostGraph() {
    for (IPin* pin : pendingReconnections) pin->Release();
    removeAll();
}

STDMETHODIMP HostGraph::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFilterGraph)) {
        *object = static_cast<IFilterGraph*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HostGraph::AddRef() { return ++referenceCount; }

STDMETHODIMP_(ULONG) HostGraph::Release() { return referenceCount > 1 ? --referenceCount : referenceCount; }

STDMETHODIMP HostGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    HRESULT hr = filter->JoinFilterGraph(this, name);
    if (FAILED(hr)) return hr;
    filter->AddRef();
    filters.push_back(filter);
    return S_OK;
}

STDMETHODIMP HostGraph::RemoveFilter(IBaseFilter* filter) {
    auto found = std::find(filters.begin(), filters.end(), filter);
    if (found == filters.end()) return VFW_E_NOT_FOUND;
    filters.erase(found);
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
    return S_OK;
}

void HostGraph::removeAll() {
    while (!filters.empty()) RemoveFilter(filters.back());
}

STDMETHODIMP HostGraph::EnumFilters(IEnumFilters** enumerator) {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP HostGraph::FindFilterByName(LPCWSTR, IBaseFilter** filter) {
    if (filter) *filter = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP HostGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (!output || !input) return E_POINTER;
    const HRESULT hr = output->Connect(input, type);
    const HRESULT reconnected = completeReconnections();
    return FAILED(hr) ? hr : reconnected;
}

STDMETHODIMP HostGraph::Reconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    IPin* peer = nullptr;
    if (FAILED(pin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
    peer->Release();
    pin->AddRef();
    pendingReconnections.push_back(pin);
    return S_OK;
}

HRESULT HostGraph::completeReconnections() {
    HRESULT result = S_OK;
    // Two filters that keep asking each other would never end: a few rounds are enough.
    for (int round = 0; round < 8 && !pendingReconnections.empty(); ++round) {
        std::vector<IPin*> pins;
        pins.swap(pendingReconnections);
        for (IPin* pin : pins) {
            const HRESULT hr = reconnectNow(pin);
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            pin->Release();
        }
    }
    for (IPin* pin : pendingReconnections) pin->Release();
    if (!pendingReconnections.empty() && SUCCEEDED(result)) result = E_UNEXPECTED;
    pendingReconnections.clear();
    return result;
}

HRESULT HostGraph::reconnectNow(IPin* pin) {
    IPin* peer = nullptr;
    if (FAILED(pin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
    CMediaType type;
    HRESULT hr = pin->ConnectionMediaType(&type);
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (SUCCEEDED(hr)) hr = pin->QueryDirection(&direction);
    if (SUCCEEDED(hr)) {
        IPin* output = direction == PINDIR_OUTPUT ? pin : peer;
        IPin* input = direction == PINDIR_OUTPUT ? peer : pin;
        output->Disconnect();
        input->Disconnect();
        hr = output->Connect(input, &type);
        ++reconnectCount;
    }
    peer->Release();
    return hr;
}

STDMETHODIMP HostGraph::Disconnect(IPin* pin) { return pin ? pin->Disconnect() : E_POINTER; }

STDMETHODIMP HostGraph::SetDefaultSyncSource() { return S_OK; }

}  // namespace ambrelink_host
