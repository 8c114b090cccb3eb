#include "host_graph.h"

#include <algorithm>

namespace ambrelink_host {

HostGraph::~HostGraph() { removeAll(); }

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
    return output->Connect(input, type);
}

STDMETHODIMP HostGraph::Reconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    if (reconnectDepth > 4) return E_UNEXPECTED;  // two filters asking each other without end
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
        ++reconnectDepth;
        hr = output->Connect(input, &type);
        --reconnectDepth;
        ++reconnectCount;
    }
    peer->Release();
    return hr;
}

STDMETHODIMP HostGraph::Disconnect(IPin* pin) { return pin ? pin->Disconnect() : E_POINTER; }

STDMETHODIMP HostGraph::SetDefaultSyncSource() { return S_OK; }

}  // namespace ambrelink_host
