// The library's exported entry points as a COM in-process server: DllMain,
// the class-object lookup and the unload check.
#include "server/entry_points.h"

#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#include "dshow/unknown.h"
#include "server/library_lifecycle.h"
#include "server/plugin_factories.h"
#include "vsthost/idle_timer_registry.h"

#include <windows.h>
#include <objbase.h>

#include <new>

using namespace ambrelink;

namespace {

// Makes the factory for whichever identifier of the entry matches, or null
// when neither does. `matched` tells the two cases apart from running out of
// memory.
FactoryBase* factoryFor(PluginEntry& entry, REFCLSID clsid, bool& matched) {
    matched = true;
    if (IsEqualCLSID(clsid, entry.clsidPlug)) return new (std::nothrow) PluginFactory(entry);
    if (IsEqualCLSID(clsid, entry.clsidProps)) return new (std::nothrow) PluginPageFactory(entry);
    matched = false;
    return nullptr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    moduleInstance = instance;
    if (reason == DLL_PROCESS_ATTACH)
        attachLibrary();
    else if (reason == DLL_PROCESS_DETACH)
        detachLibrary();
    else if (reason == DLL_THREAD_DETACH)
        IdleTimerRegistry::threadEnding();  // a thread's timers end with it
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pluginCatalog.empty())
        MessageBoxA(nullptr, "Corvantic Ambrelink: couldn't find .ini, or .ini empty. Unable to continue load.",
                    "Ambrelink Error", MB_OK);
    for (PluginEntry& entry : pluginCatalog) {
        bool matched = false;
        FactoryBase* factory = factoryFor(entry, clsid, matched);
        if (!matched) continue;
        if (!factory) return E_OUTOFMEMORY;
        // A new factory has no references yet: a failed query leaves it to us.
        if (SUCCEEDED(factory->QueryInterface(riid, ppv))) return S_OK;
        delete factory;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    MessageBoxA(nullptr, "An object was requested that is not registered.", "Ambrelink 3.0 Error", MB_OK);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Filters, factories and pages are counted by the library; the objects the
// base classes make and hand out (an input pin's allocator, which can
// outlive its filter, say) by the base classes' own count. The library's
// code must stay mapped until both are 0.
STDAPI DllCanUnloadNow() {
    return liveObjectCount == 0 && CBaseObject::ObjectsActive() == 0 ? S_OK : S_FALSE;
}
