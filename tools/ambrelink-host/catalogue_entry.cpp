#include "catalogue_entry.h"

#include <objbase.h>

#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "adapter_library.h"

namespace ambrelink_host {
namespace {

const char* const catalogueRoot = "Software\\Corvantic\\Ambrelink\\Plug-Ins";
// The runs' own keys, under HKEY_CURRENT_USER; the product's key above them
// is made as the product makes it, the runs' keys are volatile.
const char* const productKey = "Software\\Corvantic\\Ambrelink";
const char* const runsKey = "Software\\Corvantic\\Ambrelink\\Host runs";

bool setString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool setNumber(HKEY key, const char* name, int32_t value) {
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
           ERROR_SUCCESS;
}

HKEY createKey(HKEY parent, const std::string& path, DWORD options) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(parent, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

void deleteTree(HKEY parent, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char child[256];
    for (;;) {
        DWORD chars = sizeof child;
        if (RegEnumKeyExA(key, 0, child, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        deleteTree(key, child);
        HKEY still = nullptr;
        if (RegOpenKeyExA(key, child, 0, KEY_READ, &still) == ERROR_SUCCESS) {
            RegCloseKey(still);
            break;  // it will not go: stop rather than try for ever
        }
    }
    RegCloseKey(key);
    RegDeleteKeyA(parent, name.c_str());
}

unsigned long processNumber() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

#ifdef _WIN32
// The system libraries the adapter uses read the machine's own settings
// when they start (the MIDI system its drivers): they start before
// HKEY_LOCAL_MACHINE is moved, and stay loaded.
void startSystemLibraries() {
    for (const char* name : {"ole32.dll", "oleaut32.dll", "comdlg32.dll", "gdi32.dll", "user32.dll"}) LoadLibraryA(name);
    if (HMODULE multimedia = LoadLibraryA("winmm.dll"))
        if (auto countDevices = reinterpret_cast<UINT(WINAPI*)()>(GetProcAddress(multimedia, "midiInGetNumDevs")))
            countDevices();
}
#else
void startSystemLibraries() {}
#endif

}  // namespace

std::string guidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

bool PrivateCatalogue::add(CatalogueEntry& entry, std::string& error) {
    remove();
    // Identifiers of the program's own: only the adapter loaded in this
    // process ever sees them.
    entry.dosName = "AmbHost";
    entry.clsidPlug = {0x6A3E51C7, 0x2B94, 0x4D1F, {0x9E, 0x37, 0x51, 0xA8, 0x0C, 0x6D, 0x24, 0xB1}};
    entry.clsidProps = {0x6A3E51C8, 0x2B94, 0x4D1F, {0x9E, 0x37, 0x51, 0xA8, 0x0C, 0x6D, 0x24, 0xB1}};

    rootPath = std::string(runsKey) + "\\" + std::to_string(processNumber());
    if (HKEY product = createKey(HKEY_CURRENT_USER, productKey, REG_OPTION_NON_VOLATILE)) RegCloseKey(product);
    deleteTree(HKEY_CURRENT_USER, rootPath);  // an earlier run's of the same process number
    root = createKey(HKEY_CURRENT_USER, rootPath, REG_OPTION_VOLATILE);
    HKEY key = root ? createKey(root, std::string(catalogueRoot) + "\\" + entry.dosName, REG_OPTION_VOLATILE) : nullptr;
    if (!key) {
        error = "cannot write this run's catalogue under HKEY_CURRENT_USER\\" + rootPath;
        remove();
        return false;
    }
    const bool written =
        setString(key, "clsidPlug", guidText(entry.clsidPlug)) && setString(key, "clsidProps", guidText(entry.clsidProps)) &&
        setString(key, "FullName", entry.fullName) && setString(key, "FullPath", entry.fullPath) &&
        setString(key, "DosName", entry.dosName) && setNumber(key, "isVst", 1) &&
        setNumber(key, "isSynth", entry.instrument ? 1 : 0) && setNumber(key, "isBad", 0) &&
        setNumber(key, "registerAsPlug", 0) && setNumber(key, "registerAsSynth", entry.instrument ? 1 : 0) &&
        setNumber(key, "defMidiPort", -1) && setNumber(key, "defMidiChan", 0) && setNumber(key, "extMidiMode", 0) &&
        setNumber(key, "forceStereo", 0) && setNumber(key, "addVstPrefix", 0) && setNumber(key, "cxEditor", 0) &&
        setNumber(key, "cyEditor", 0);
    RegCloseKey(key);
    if (!written) {
        error = "cannot write the values of this run's catalogue entry";
        remove();
        return false;
    }
    return true;
}

bool PrivateCatalogue::loadAdapter(AdapterLibrary& library, const std::string& path, std::string& error) {
    if (!root) {
        error = "there is no catalogue for this run";
        return false;
    }
    startSystemLibraries();
    const LSTATUS moved = RegOverridePredefKey(HKEY_LOCAL_MACHINE, root);
    if (moved != ERROR_SUCCESS) {
        error = "cannot show the adapter this run's catalogue (error " + std::to_string(moved) + ")";
        return false;
    }
    const bool loaded = library.load(path, error);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    return loaded;
}

void PrivateCatalogue::remove() {
    if (root) RegCloseKey(root);
    root = nullptr;
    if (!rootPath.empty()) deleteTree(HKEY_CURRENT_USER, rootPath);
    rootPath.clear();
}

}  // namespace ambrelink_host
