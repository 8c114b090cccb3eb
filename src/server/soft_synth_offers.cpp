#include "server/soft_synth_offers.h"

#include "catalog/plugin_catalog.h"
#include "catalog/registry_views.h"
#include "server/class_registration.h"
#include "vsthost/library_width.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ambrelink {
namespace {

constexpr std::size_t descriptionBytes = 64;
constexpr char vstPrefix[] = "VST ";

void softSynthKeyName(REFCLSID id, char (&keyName)[96]) {
    char idText[39];
    classIdText(id, idText);
    std::snprintf(keyName, sizeof keyName, "Software\\CLASSES\\MfxSoftSynths\\%s", idText);
}

bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

bool isInstrument(const PluginEntry& entry) {
    return entry.registerAsPlug && entry.registerAsSynth && !IsEqualGUID(entry.clsidPlug, GUID_NULL) &&
           !IsEqualGUID(entry.clsidProps, GUID_NULL);
}

// The plug-in library's width, 32 or 64; 0 when its file does not say.
int pluginBits(const PluginEntry& entry) {
    switch (readLibraryWidth(entry.FullPath)) {
    case LibraryWidth::Bits32: return 32;
    case LibraryWidth::Bits64: return 64;
    default: return 0;
    }
}

// Whether the other width's library registers the class with an in-process
// server; false where there is no other view.
bool registeredInOtherView(REFCLSID id) {
    const REGSAM view = otherRegistryView();
    if (!view) return false;
    char idText[39];
    classIdText(id, idText);
    char keyName[96];
    std::snprintf(keyName, sizeof keyName, "CLSID\\%s\\InprocServer32", idText);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The file-name part of a path.
const char* fileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    return name;
}

LSTATUS setText(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

HRESULT writeOffer(const PluginEntry& entry) {
    char keyName[96];
    softSynthKeyName(entry.clsidPlug, keyName);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    const char* prefix = entry.addVstPrefix ? vstPrefix : "";
    const char* width = "";
    if (otherRegistryView()) {
        const int bits = pluginBits(entry);
        width = (bits ? bits : registryViewBits(entry.catalogueView)) == 64 ? " (64-bit)" : " (32-bit)";
    }
    // The name is cut so that the width still fits the 64-byte description.
    const int nameRoom = static_cast<int>(descriptionBytes - 1 - std::strlen(prefix) - std::strlen(width));
    char description[descriptionBytes];
    std::snprintf(description, sizeof description, "%s%.*s%s", prefix, nameRoom, entry.FullName, width);
    status = setText(key, "Description", description);
    if (status == ERROR_SUCCESS) status = setText(key, "HelpFilePath", "blah.hlp");
    DWORD topic = 1;
    if (status == ERROR_SUCCESS)
        status = RegSetValueExA(key, "HelpFileTopic", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&topic), sizeof topic);
    RegCloseKey(key);
    return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT removeOffer(const PluginEntry& entry) {
    char keyName[96];
    softSynthKeyName(entry.clsidPlug, keyName);
    return deleteKeyTree(HKEY_LOCAL_MACHINE, keyName);
}

}  // namespace

// Where both catalogues hold the file, the entry of the catalogue of the
// plug-in's own width offers it (the 64-bit one's when the file does not
// say), so that both libraries choose the same one.
bool offersItsPlugin(const PluginEntry& entry) {
    if (!isInstrument(entry)) return false;
    for (const PluginEntry& other : pluginCatalog) {
        if (other.catalogueView == entry.catalogueView || !isInstrument(other) || !entry.FullPath[0] ||
            !sameIgnoringCase(other.FullPath, entry.FullPath))
            continue;
        const int bits = pluginBits(entry);
        return registryViewBits(entry.catalogueView) == (bits ? bits : 64);
    }
    return true;
}

bool findOtherWidthLibrary(const char* modulePath, char (&otherPath)[MAX_PATH]) {
    otherPath[0] = '\0';
    const REGSAM view = otherRegistryView();
    if (!view) return false;
    for (const PluginEntry& entry : pluginCatalog) {
        char idText[39];
        classIdText(entry.clsidPlug, idText);
        char keyName[96];
        std::snprintf(keyName, sizeof keyName, "Software\\Classes\\CLSID\\%s\\InprocServer32", idText);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ | view, &key) != ERROR_SUCCESS) continue;
        char server[MAX_PATH] = {};
        DWORD bytes = sizeof server - 1;
        DWORD type = 0;
        const bool read = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(server), &bytes) ==
                              ERROR_SUCCESS &&
                          type == REG_SZ;
        RegCloseKey(key);
        if (read && server[0] && sameIgnoringCase(fileNameOf(server), fileNameOf(modulePath))) {
            std::memcpy(otherPath, server, sizeof server);
            return true;
        }
    }
    return false;
}

HRESULT offerSoftSynth(const PluginEntry& entry) {
    return offersItsPlugin(entry) ? writeOffer(entry) : removeOffer(entry);
}

void withdrawSoftSynth(const PluginEntry& entry) {
    if (!registeredInOtherView(entry.clsidPlug)) removeOffer(entry);
}

}  // namespace ambrelink
