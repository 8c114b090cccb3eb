#include "filter/create_filter.h"

#include "filter/adapter_filter.h"

#include <new>

namespace ambrelink {

HRESULT createAdapterFilter(const PluginEntry& entry, IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;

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
