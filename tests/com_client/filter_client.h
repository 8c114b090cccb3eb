// The client side of the filter tests: a catalogue of four entries written
// before the adapter library is loaded, the library reached only through its
// exported entry points, and the spy plug-in's log read the way a curious
// host could read it (by loading the spy's library itself: it is the same
// module the adapter loads into this process).
#pragma once

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "registry_catalogue.h"
#include "spy_log.h"
#ifdef _WIN32
#include "dialog_bot.h"
#endif

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace com_client {

// One catalogued plug-in as the configuration wizard would write it.
struct ClientEntry {
    const char* subKey;
    GUID filterClass;  // clsidPlug
    GUID pageClass;    // clsidProps
    const char* plugin;  // one of our test plug-ins, by target name
    DWORD registerAsSynth;
    DWORD forceStereo;
};

extern const ClientEntry spyEffect;
extern const ClientEntry spyInstrument;
extern const ClientEntry passthroughEffect;
extern const ClientEntry stereoOnlyEffect;

// The spy plug-in's own exports: its settings and its log of requests.
using testing_support::SpyLog;

// Each test starts with the four entries catalogued, the spy reset and the
// adapter library loaded; it ends by checking that the library may be
// unloaded and that no message box appeared.
class ComClientFilter : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A filter made through the entry's class factory, asked for
    // IBaseFilter; the factory is released again. Null on failure (the
    // test has then failed).
    IBaseFilter* createFilter(const ClientEntry& entry);

    HRESULT canUnloadNow() const { return canUnload(); }
    // The library's DllGetClassObject, as a host calls it.
    HRESULT classObject(const GUID& classId, const GUID& iid, void** object) const {
        return getClassObject(classId, iid, object);
    }

    SpyLog spy;

private:
    testing_support::RegistryCatalogue catalogue;
#ifdef _WIN32
    std::optional<testing_support::DialogBot> bot;
#endif
    HMODULE library = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, LPVOID*) = nullptr;
    HRESULT(STDAPICALLTYPE* canUnload)() = nullptr;
};

// The pin with this name, referenced; null when the filter has none.
IPin* findPin(IBaseFilter* filter, LPCWSTR name);

}  // namespace com_client
