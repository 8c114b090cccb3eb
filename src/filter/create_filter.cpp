#include "filter/create_filter.h"

#include "filter/adapter_filter.h"

#include <new>

namespace ambrelink {

HRESULT createAdapterFilter(const PluginEntry& entry, IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object must first hand its outer object the inner
    // unknown: any other face would forward its references to the outer
    // object and leave nothing holding the filter itself.
    if (outer && !IsEqualGUID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;

    HRESULT result = S_OK;
    AdapterFilter* filter = new (std::nothrow)
        AdapterFilter(entry.FullName, outer, &entry.clsidPlug, &entry.clsidProps, &result, entry.FullPath, &entry);
    if (!filter) return E_OUTOFMEMORY;
    if (FAILED(result)) {
        delete filter;
        return result;
    }

    // The query takes the first reference; the temporary one below makes a
    // failed query destroy the object on the matching release.
    filter->NonDelegatingAddRef();
    const HRESULT queried = filter->NonDelegatingQueryInterface(riid, ppv);
    filter->NonDelegatingRelease();
    if (FAILED(queried)) *ppv = nullptr;
    return queried;
}

}  // namespace ambrelink
