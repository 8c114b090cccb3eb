// Self-registration: DllRegisterServer makes every catalogued plug-in marked
// for it a registered COM class (filter and property page), a filter the
// filter mapper knows, and, for soft synths, an entry under the hosts'
// "MfxSoftSynths" key. DllUnregisterServer removes all of it again.
//
// Where the system has a second registry view (64-bit Windows), the
// instruments of the other width's catalogue are registered here too, as
// classes of this library in its own view: the soft-synth list is one for
// hosts of both widths (soft_synth_offers.h). The filter mapper's lists are
// one per view, so the other catalogue's plug-ins stay out of this view's.
//
// DllRegisterServer answers S_OK only when every entry was registered in
// full: a host's installer or regsvr32 must not report success for a
// plug-in that hosts will not find. The entries after a failed one are
// still registered, and the progress list says which one failed.
#include "server/entry_points.h"

#include "catalog/ansi_text.h"
#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#include "catalog/serious_error_dialog.h"
#include "filter/filter_setup_data.h"
#include "catalog/registry_views.h"
#include "server/class_registration.h"
#include "server/registration_progress.h"
#include "server/soft_synth_offers.h"
#include "vsthost/fault_guard.h"
#include "vsthost/library_width.h"
#include "bridge/bridge_client.h"

#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>

using namespace ambrelink;

namespace {

constexpr char errorCaption[] = "Ambrelink 3.0 Error";
constexpr char threadingModel[] = "Both";
constexpr char serverType[] = "InprocServer32";
constexpr DWORD modulePathBytes = 256;

struct FilterCreation {
    const CLSID* clsid;
    IAMovieSetup* setup;
    HRESULT result;
};

// Runs under the fault guard: no object with a destructor on this stack.
void createFilter(void* context) {
    auto* creation = static_cast<FilterCreation*>(context);
    creation->result = CoCreateInstance(*creation->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                        reinterpret_cast<void**>(&creation->setup));
}

// Creates the entry's filter, asking for its IAMovieSetup face. A processor
// fault while it is made shows the serious-error dialog with the entry's
// name and counts as a failed creation.
IAMovieSetup* createFilterForSetup(const PluginEntry& entry) {
    FilterCreation creation{&entry.clsidPlug, nullptr, E_FAIL};
    if (!runUnderFaultGuard(createFilter, &creation)) {
        showSeriousErrorDialog(entry.FullName);
        return nullptr;
    }
    if (FAILED(creation.result)) return nullptr;
    return creation.setup;
}

// An identifier the catalogue left all-zero was missing or did not parse:
// registering it would make CLSID_NULL a class of this library.
bool hasClassIdentifiers(const PluginEntry& entry) {
    return !IsEqualGUID(entry.clsidPlug, GUID_NULL) && !IsEqualGUID(entry.clsidProps, GUID_NULL);
}

void showEntryFailure(HWND progress, const PluginEntry& entry, const char* why) {
    char line[classDescriptionBytes + 96];
    std::snprintf(line, sizeof line, "%.*s: %s", longestNameInClassDescription, entry.FullName, why);
    showRegistrationProgress(progress, line);
}

// Registers the entry's filter and page classes as classes of the library
// at modulePath, in this library's registry view or in the one given.
HRESULT registerClasses(const PluginEntry& entry, const char* modulePath, REGSAM view = 0) {
    char description[classDescriptionBytes];
    writeFilterDescription(entry, description);
    const HRESULT filter = registerClass(entry.clsidPlug, description, modulePath, threadingModel, serverType, view);
    std::memcpy(description + std::strlen(description), "_P", 3);  // fits: the name was cut to leave room
    const HRESULT page = registerClass(entry.clsidProps, description, modulePath, threadingModel, serverType, view);
    return FAILED(filter) ? filter : page;
}

HRESULT reportFailure(HWND progress, const PluginEntry& entry, HRESULT result) {
    if (FAILED(result)) {
        char why[64];
        std::snprintf(why, sizeof why, "registration failed (0x%08X)", static_cast<unsigned>(result));
        showEntryFailure(progress, entry, why);
    }
    return result;
}

// Registers one entry; S_OK, or the first failure (the registry's error, or
// SELFREG_E_CLASS), after the progress list has said what failed.
// An instrument this library offers is also made a class of the other
// width's library (otherLibrary, empty when there is none) in its view.
HRESULT registerEntry(PluginEntry& entry, const char* modulePath, const char* otherLibrary, HWND progress) {
    if (!hasClassIdentifiers(entry)) {
        showEntryFailure(progress, entry, "not registered: its clsidPlug or clsidProps is missing or no class identifier");
        return SELFREG_E_CLASS;
    }
    showRegistrationProgress(progress, entry.FullName);

    HRESULT result = registerClasses(entry, modulePath);

    // The filter made for the entry registers itself in the filter mapper,
    // under its class and the class's description.
    IAMovieSetup* setup = createFilterForSetup(entry);
    if (setup) {
        const HRESULT mapped = setup->Register();
        setup->Release();
        CoFreeUnusedLibraries();
        HRESULT synth = offerSoftSynth(entry);
        if (SUCCEEDED(synth) && otherLibrary[0] && offersItsPlugin(entry))
            synth = registerClasses(entry, otherLibrary, otherRegistryView());
        if (SUCCEEDED(result)) result = FAILED(mapped) ? mapped : synth;
    } else if (SUCCEEDED(result)) {
        result = SELFREG_E_CLASS;
    }
    return reportFailure(progress, entry, result);
}

// Whether this library can run the plug-in: one of its own width, or one
// whose width has its bridge program beside the library. A file that does
// not say its width is tried as any entry is.
bool runsHere(const PluginEntry& entry) {
    const LibraryWidth width = readLibraryWidth(entry.FullPath);
    if (width != LibraryWidth::Bits32 && width != LibraryWidth::Bits64) return width != LibraryWidth::OtherMachine;
    if (width == thisProcessWidth) return true;
    char program[MAX_PATH];
    return bridge::findBridgeProgram(width == LibraryWidth::Bits64, program, sizeof program);
}

// Registers an instrument of the other width's catalogue as a class of this
// library, so that hosts of this width can make what the shared soft-synth
// list offers. Its filter is in the other view's filter mapper only, put
// there by the other width's library, which also reports an entry without
// class identifiers.
HRESULT registerOtherWidthInstrument(const PluginEntry& entry, const char* modulePath, HWND progress) {
    if (!entry.registerAsSynth || !hasClassIdentifiers(entry) || !offersItsPlugin(entry)) return S_OK;
    if (!runsHere(entry)) {
        // Hosts of this width cannot make it: a class left from an earlier
        // registration goes, and the offer then names the width that can.
        unregisterClass(entry.clsidPlug);
        unregisterClass(entry.clsidProps);
        withdrawSoftSynth(entry);
        return S_OK;
    }
    showRegistrationProgress(progress, entry.FullName);
    HRESULT result = registerClasses(entry, modulePath);
    if (SUCCEEDED(result)) result = offerSoftSynth(entry);
    return reportFailure(progress, entry, result);
}

// The library's own path, as registration writes it. Null when it can be
// written, else why not: a cut path, or one with characters the code page
// cannot hold, would name another file (or none) and every class would be
// registered for nothing.
const char* modulePathProblem(char (&modulePath)[modulePathBytes]) {
#ifdef _WIN32
    WCHAR wide[modulePathBytes] = {};
    const DWORD length = GetModuleFileNameW(moduleInstance, wide, modulePathBytes);
    if (length == 0 || length >= modulePathBytes)
        return "The library's own path is longer than 255 characters. Registration aborting.";
    if (!ansiTextExactly(wide, modulePath, static_cast<int>(modulePathBytes)))
        return "The library's own path has characters that this Windows code page cannot hold. Move the library "
               "to a folder whose path has none. Registration aborting.";
#else
    const DWORD length = GetModuleFileNameA(moduleInstance, modulePath, modulePathBytes);
    if (length == 0 || length >= modulePathBytes)
        return "The library's own path is longer than 255 characters. Registration aborting.";
#endif
    return nullptr;
}

}  // namespace

STDAPI DllRegisterServer() {
    registering = true;
    const HRESULT com = CoInitialize(nullptr);
    loadCatalog();

    char modulePath[modulePathBytes] = {};
    const char* pathProblem = modulePathProblem(modulePath);
    HRESULT result = S_OK;
    if (pluginCatalog.empty()) {
        MessageBoxA(nullptr, "Couldn't find configuration data. Registration aborting.", errorCaption, MB_OK);
    } else if (pathProblem) {
        MessageBoxA(nullptr, pathProblem, errorCaption, MB_OK);
        result = SELFREG_E_CLASS;
    }

    HWND progress = openRegistrationProgress();
    char otherLibrary[MAX_PATH] = {};
    if (!pathProblem) findOtherWidthLibrary(modulePath, otherLibrary);
    if (!pathProblem) {
        for (PluginEntry& entry : pluginCatalog) {
            if (!entry.registerAsPlug) continue;
            const HRESULT entryResult = entry.catalogueView ? registerOtherWidthInstrument(entry, modulePath, progress)
                                                            : registerEntry(entry, modulePath, otherLibrary, progress);
            if (SUCCEEDED(result)) result = entryResult;
        }
    }
    closeRegistrationProgress(progress);

    if (SUCCEEDED(com)) CoUninitialize();
    registering = false;
    return result;
}

STDAPI DllUnregisterServer() {
    const HRESULT com = CoInitialize(nullptr);
    registering = true;
    for (PluginEntry& entry : pluginCatalog) {
        // CLSID_NULL is no class of ours to remove.
        if (!IsEqualGUID(entry.clsidPlug, GUID_NULL)) {
            // The other catalogue's entries have their filters in the other view.
            if (!entry.catalogueView) {
                if (IAMovieSetup* setup = createFilterForSetup(entry)) {
                    setup->Unregister();
                    setup->Release();
                }
            }
            unregisterClass(entry.clsidPlug);
            withdrawSoftSynth(entry);
        }
        if (!IsEqualGUID(entry.clsidProps, GUID_NULL)) unregisterClass(entry.clsidProps);
    }
    CoFreeUnusedLibraries();
    registering = false;
    if (SUCCEEDED(com)) CoUninitialize();
    return S_OK;
}
