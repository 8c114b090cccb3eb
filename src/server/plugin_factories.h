// The class objects handed out by DllGetClassObject: one makes the filter
// objects of a catalogued plug-in, the other its property pages. Both borrow
// pointers into their catalogue entry, which outlives them.
#pragma once

#include "catalog/plugin_entry.h"
#include "server/factory_base.h"

namespace ambrelink {

inline constexpr char factoryObjectName[] = "Plugin Factory";

class PluginFactory : public FactoryBase {
public:
    explicit PluginFactory(PluginEntry& entry);

    // Makes a filter object for the entry's plug-in.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;

    // What the filter is made with, set from the entry and never changed.
    const char* const filterName;    // the entry's FullName
    const CLSID* const clsidPlug;    // the filter's class identifier
    const CLSID* const clsidProps;   // its property page's class identifier
    const char* const pluginPath;    // the entry's FullPath
    PluginEntry* const entry;
};

class PluginPageFactory : public FactoryBase {
public:
    explicit PluginPageFactory(const PluginEntry& entry);

    // Makes a property page for the entry's plug-in.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;

    const char* const pageTitle;     // the entry's FullName
    const CLSID* const clsidProps;   // the page's class identifier
    const int32_t cxEditor;          // editor size in pixels, copied
    const int32_t cyEditor;
};

}  // namespace ambrelink
