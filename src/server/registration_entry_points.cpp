// Self-registration: DllRegisterServer makes every catalogued plug-in marked
// for it a registered COM class (filter and property page), a filter the
// filter mapper knows, and, for soft synths, an entry under the hosts'
// "MfxSoftSynths" key. DllUnregisterServer removes all of it again.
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
#include "server/class_registration.h"
#include "server/registration_progress.h"
#include "vsthost/fault_guard.h"

#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>

using namespace ambrelink;

namespace {

constexpr char errorCaption[] = "Ambrelink 3.0 Error";
constexpr char threadingModel[] = "Both";
constexpr char serverType[] = "InprocServer32";
constexpr std::size_t softSynthDescriptionBytes = 64;
constexpr DWORD modulePathBytes = 256;
constexpr char softSynthPrefix[] = "VST ";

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

void softSynthKeyName(const PluginEntry& entry, char (&keyName)[96]) {
    char idText[39];
    classIdText(entry.clsidPlug, idText);
    std::snprintf(keyName, sizeof keyName, "Software\\CLASSES\\MfxSoftSynths\\%s", idText);
}

// On 64-bit Windows the hosts' soft-synth key is one list for 32-bit and
// 64-bit hosts alike (the registry shares it between the two views), while
// each DLL's classes exist only in its own view. Each DLL's descriptions
// say which width its soft synths are for, so that the same instrument
// catalogued for both widths is told apart; on 32-bit Windows, where there
// is one width, they say nothing of it.
const char* softSynthWidthTag() {
#if defined(_WIN64)
    return " (64-bit)";
#elif defined(_WIN32)
    BOOL underWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64 ? " (32-bit)" : "";
#else
    return "";
#endif
}

LSTATUS setText(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

// Offers the entry to hosts as a soft synth, or takes that offer back.
HRESULT updateSoftSynthKey(const PluginEntry& entry) {
    char keyName[96];
    softSynthKeyName(entry, keyName);
    if (!entry.registerAsSynth) return deleteKeyTree(HKEY_LOCAL_MACHINE, keyName);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    // The name is cut so that the width still fits the 64-byte description.
    const char* prefix = entry.addVstPrefix ? softSynthPrefix : "";
    const char* width = softSynthWidthTag();
    const int nameRoom = static_cast<int>(softSynthDescriptionBytes - 1 - std::strlen(prefix) - std::strlen(width));
    char description[softSynthDescriptionBytes];
    std::snprintf(description, sizeof description, "%s%.*s%s", prefix, nameRoom, entry.FullName, width);
    status = setText(key, "Description", description);
    if (status == ERROR_SUCCESS) status = setText(key, "HelpFilePath", "blah.hlp");
    DWORD topic = 1;
    if (status == ERROR_SUCCESS)
        status = RegSetValueExA(key, "HelpFileTopic", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&topic), sizeof topic);
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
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

// Registers one entry; S_OK, or the first failure (the registry's error, or
// SELFREG_E_CLASS), after the progress list has said what failed.
HRESULT registerEntry(PluginEntry& entry, const char* modulePath, HWND progress) {
    if (!hasClassIdentifiers(entry)) {
        showEntryFailure(progress, entry, "not registered: its clsidPlug or clsidProps is missing or no class identifier");
        return SELFREG_E_CLASS;
    }
    showRegistrationProgress(progress, entry.FullName);

    char description[classDescriptionBytes];
    writeFilterDescription(entry, description);
    HRESULT result = registerClass(entry.clsidPlug, description, modulePath, threadingModel, serverType);
    std::memcpy(description + std::strlen(description), "_P", 3);  // fits: the name was cut to leave room
    const HRESULT page = registerClass(entry.clsidProps, description, modulePath, threadingModel, serverType);
    if (SUCCEEDED(result)) result = page;

    // The filter made for the entry registers itself in the filter mapper,
    // under its class and the class's description.
    IAMovieSetup* setup = createFilterForSetup(entry);
    if (setup) {
        const HRESULT mapped = setup->Register();
        setup->Release();
        CoFreeUnusedLibraries();
        const HRESULT synth = updateSoftSynthKey(entry);
        if (SUCCEEDED(result)) result = FAILED(mapped) ? mapped : synth;
    } else if (SUCCEEDED(result)) {
        result = SELFREG_E_CLASS;
    }
    if (FAILED(result)) {
        char why[64];
        std::snprintf(why, sizeof why, "registration failed (0x%08X)", static_cast<unsigned>(result));
        showEntryFailure(progress, entry, why);
    }
    return result;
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
    if (!pathProblem) {
        for (PluginEntry& entry : pluginCatalog) {
            if (!entry.registerAsPlug) continue;
            const HRESULT entryResult = registerEntry(entry, modulePath, progress);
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
            if (IAMovieSetup* setup = createFilterForSetup(entry)) {
                setup->Unregister();
                setup->Release();
            }
            unregisterClass(entry.clsidPlug);
            // Only this library's own soft synths: the key is shared with the
            // other width's library.
            char keyName[96];
            softSynthKeyName(entry, keyName);
            deleteKeyTree(HKEY_LOCAL_MACHINE, keyName);
        }
        if (!IsEqualGUID(entry.clsidProps, GUID_NULL)) unregisterClass(entry.clsidProps);
    }
    CoFreeUnusedLibraries();
    registering = false;
    if (SUCCEEDED(com)) CoUninitialize();
    return S_OK;
}
