// The filter's small faces. Each one's IUnknown goes to the object's owner
// (the outer object when the filter is aggregated).
#include "filter/adapter_filter.h"

namespace ambrelink {

STDMETHODIMP AdapterFilter::PageLinkFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) AdapterFilter::PageLinkFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) AdapterFilter::PageLinkFace::Release() { return filter.GetOwner()->Release(); }

STDMETHODIMP AdapterFilter::PageLinkFace::AttachPage(PanelRepaintTarget* page, AdapterFilter** filterOut) {
    EnterCriticalSection(&filter.pageLock);
    filter.attachedPage = page;
    LeaveCriticalSection(&filter.pageLock);
    if (filterOut) *filterOut = &filter;
    return S_OK;
}

STDMETHODIMP AdapterFilter::PropertyPagesFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) AdapterFilter::PropertyPagesFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) AdapterFilter::PropertyPagesFace::Release() { return filter.GetOwner()->Release(); }

STDMETHODIMP AdapterFilter::PropertyPagesFace::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // One page, the entry's; the caller frees the array with CoTaskMemFree.
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = *filter.pageClassId;
    return S_OK;
}

STDMETHODIMP AdapterFilter::EffectAuxAFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) AdapterFilter::EffectAuxAFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) AdapterFilter::EffectAuxAFace::Release() { return filter.GetOwner()->Release(); }
STDMETHODIMP AdapterFilter::EffectAuxAFace::AuxMethod(DWORD) { return S_OK; }

STDMETHODIMP AdapterFilter::EffectAuxBFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) AdapterFilter::EffectAuxBFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) AdapterFilter::EffectAuxBFace::Release() { return filter.GetOwner()->Release(); }
STDMETHODIMP AdapterFilter::EffectAuxBFace::AuxFirst(DWORD, DWORD, DWORD, DWORD) { return S_OK; }
STDMETHODIMP AdapterFilter::EffectAuxBFace::AuxSecond(DWORD, DWORD, DWORD, DWORD) { return S_OK; }

}  // namespace ambrelink
