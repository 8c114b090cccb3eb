// Self-registration: DllRegisterServer makes every catalogued plug-in marked
// for it a registered COM class (filter and property page), a filter the
// filter mapper knows, and, for soft synths, an entry under the hosts'
// "MfxSoftSynths" key. DllUnregisterServer removes the classes and the
// filter registrations again.
#include "server/entry_points.h"

#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#include "catalog/serious_error_dialog.h"
#include "filter/filter_setup_data.h"
#include "server/class_registration.h"
#include "server/registration_progress.h"
#include "vsthost/fault_guard.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>

using namespace ambrelink;

namespace {

constexpr char errorCaption[] = "Ambrelink 3.0 Error";
constexpr char threadingModel[] = "Both";
constexpr char serverType[] = "InprocServer32";
constexpr std::size_t descriptionBytes = 64;
// "VST " + name + "_P" must fit the 64-byte description: longer names are cut.
constexpr int longestNameInClassDescription = 57;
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

void softSynthKeyName(const PluginEntry& entry, char (&keyName)[96]) {
    char idText[39];
    classIdText(entry.clsidPlug, idText);
    std::snprintf(keyName, sizeof keyName, "Software\\CLASSES\\MfxSoftSynths\\%s", idText);
}

void setText(HKEY key, const char* name, const char* text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
}

// Offers the entry to hosts as a soft synth, or takes that offer back.
void updateSoftSynthKey(const PluginEntry& entry) {
    char keyName[96];
    softSynthKeyName(entry, keyName);
    if (!entry.registerAsSynth) {
        deleteKeyTree(HKEY_LOCAL_MACHINE, keyName);
        return;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    char description[descriptionBytes];
    std::snprintf(description, sizeof description, entry.addVstPrefix ? "VST %s" : "%s", entry.FullName);
    setText(key, "Description", description);
    setText(key, "HelpFilePath", "blah.hlp");
    DWORD topic = 1;
    RegSetValueExA(key, "HelpFileTopic", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&topic), sizeof topic);
    RegCloseKey(key);
}

void registerEntry(PluginEntry& entry, const char* modulePath, HWND progress) {
    showRegistrationProgress(progress, entry.FullName);

    char description[descriptionBytes];
    std::snprintf(description, sizeof description, "VST %.*s", longestNameInClassDescription, entry.FullName);
    registerClass(entry.clsidPlug, description, modulePath, threadingModel, serverType);
    std::memcpy(description + std::strlen(description), "_P", 3);  // fits: the name was cut to leave room
    registerClass(entry.clsidProps, description, modulePath, threadingModel, serverType);

    // The filter's name is the description without the page's "_P".
    if (char* underscore = std::strrchr(description, '_')) *underscore = '\0';
    WCHAR filterName[descriptionBytes] = {};
    MultiByteToWideChar(CP_ACP, 0, description, -1, filterName, static_cast<int>(descriptionBytes));
    filterSetupData.clsID = &entry.clsidPlug;
    filterSetupData.strName = filterName;

    IAMovieSetup* setup = createFilterForSetup(entry);
    if (setup) {
        setup->Register();
        setup->Release();
        CoFreeUnusedLibraries();
        updateSoftSynthKey(entry);
    }
    filterSetupData.strName = nullptr;  // the name lives on this stack only
}

}  // namespace

STDAPI DllRegisterServer() {
    registering = true;
    const HRESULT com = CoInitialize(nullptr);
    loadCatalog();

    char modulePath[modulePathBytes] = {};
    const DWORD pathLength = GetModuleFileNameA(moduleInstance, modulePath, modulePathBytes);
    // A cut path would register another file's name; register nothing then.
    const bool pathKnown = pathLength > 0 && pathLength < modulePathBytes;
    if (pluginCatalog.empty())
        MessageBoxA(nullptr, "Couldn't find configuration data. Registration aborting.", errorCaption, MB_OK);
    else if (!pathKnown)
        MessageBoxA(nullptr, "The library's own path is longer than 255 characters. Registration aborting.",
                    errorCaption, MB_OK);

    HWND progress = openRegistrationProgress();
    if (pathKnown) {
        for (PluginEntry& entry : pluginCatalog)
            if (entry.registerAsPlug) registerEntry(entry, modulePath, progress);
    }
    closeRegistrationProgress(progress);

    if (SUCCEEDED(com)) CoUninitialize();
    registering = false;
    return S_OK;
}

STDAPI DllUnregisterServer() {
    const HRESULT com = CoInitialize(nullptr);
    registering = true;
    for (PluginEntry& entry : pluginCatalog) {
        filterSetupData.clsID = &entry.clsidPlug;
        if (IAMovieSetup* setup = createFilterForSetup(entry)) {
            setup->Unregister();
            setup->Release();
        }
        unregisterClass(entry.clsidPlug);
        unregisterClass(entry.clsidProps);
    }
    CoFreeUnusedLibraries();
    registering = false;
    if (SUCCEEDED(com)) CoUninitialize();
    return S_OK;
}
