// Creating the objects the factories stand for. The filter factory makes an
// AdapterFilter for its entry. The property page is not part of this build
// yet, so the page factory answers E_NOTIMPL and hands back no object.
#include "server/plugin_factories.h"

#include "filter/create_filter.h"

namespace ambrelink {

STDMETHODIMP PluginFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return createAdapterFilter(*entry, outer, riid, ppv);
}

STDMETHODIMP PluginPageFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return E_NOTIMPL;
}

}  // namespace ambrelink
