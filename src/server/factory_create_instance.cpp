// Creating the objects the factories stand for: an AdapterFilter, or an
// AdapterPropertyPage for the entry. The native build has no user interface,
// so there the page factory answers E_NOTIMPL and hands back no object.
#include "server/plugin_factories.h"

#include "filter/create_filter.h"

#ifdef _WIN32
#include "ui/property_page.h"
#endif

namespace ambrelink {

STDMETHODIMP PluginFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return createAdapterFilter(*entry, outer, riid, ppv);
}

STDMETHODIMP PluginPageFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
#ifdef _WIN32
    return createPropertyPage(pageTitle, clsidProps, cxEditor, cyEditor, outer, riid, ppv);
#else
    (void)outer;
    (void)riid;
    return E_NOTIMPL;
#endif
}

}  // namespace ambrelink
