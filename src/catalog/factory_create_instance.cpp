// Creating the objects the factories stand for. The filter object and the
// property page are not part of this build yet, so both factories answer
// E_NOTIMPL and hand back no object.
#include "catalog/plugin_factories.h"

namespace ambrelink {

STDMETHODIMP PluginFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP PluginPageFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return E_NOTIMPL;
}

}  // namespace ambrelink
