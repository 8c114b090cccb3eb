#include "catalogue_entry.h"

#include <objbase.h>

#include <cstdio>

namespace ambrelink_host {
namespace {

const char* const catalogueRoot = "Software\\Corvantic\\Ambrelink\\Plug-Ins";

bool setString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool setNumber(HKEY key, const char* name, int32_t value) {
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
           ERROR_SUCCESS;
}

#ifdef _WIN32
bool keyExists(const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A name no other entry uses, from the process id, and fresh identifiers.
bool chooseIdentity(CatalogueEntry& entry) {
    DWORD id = GetCurrentProcessId();
    for (int attempt = 0; attempt < 64; ++attempt) {
        char name[12];
        std::snprintf(name, sizeof name, "AmbH%07lX", static_cast<unsigned long>((id + attempt) & 0xFFFFFFF));
        if (!keyExists(std::string(catalogueRoot) + "\\" + name)) {
            entry.dosName = name;
            return SUCCEEDED(CoCreateGuid(&entry.clsidPlug)) && SUCCEEDED(CoCreateGuid(&entry.clsidProps));
        }
    }
    return false;
}
#else
// The registry here lives inside this process only, so fixed identifiers of
// the program's own are enough.
bool chooseIdentity(CatalogueEntry& entry) {
    entry.dosName = "AmbHost";
    entry.clsidPlug = {0x6A3E51C7, 0x2B94, 0x4D1F, {0x9E, 0x37, 0x51, 0xA8, 0x0C, 0x6D, 0x24, 0xB1}};
    entry.clsidProps = {0x6A3E51C8, 0x2B94, 0x4D1F, {0x9E, 0x37, 0x51, 0xA8, 0x0C, 0x6D, 0x24, 0xB1}};
    return true;
}
#endif

}  // namespace

std::string guidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

bool CatalogueRegistration::add(CatalogueEntry& entry, std::string& error) {
    remove();
    if (!chooseIdentity(entry)) {
        error = "cannot choose a catalogue name and class identifiers";
        return false;
    }
    // Create the path one level at a time, remembering which levels are new.
    std::string path;
    std::string full = std::string(catalogueRoot) + "\\" + entry.dosName;
    size_t start = 0;
    HKEY key = nullptr;
    while (start <= full.size()) {
        size_t end = full.find('\\', start);
        if (end == std::string::npos) end = full.size();
        path = full.substr(0, end);
        DWORD disposition = 0;
        if (key) RegCloseKey(key);
        key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition) != ERROR_SUCCESS) {
            error = "cannot write the catalogue key HKEY_LOCAL_MACHINE\\" + path +
                    " (writing HKEY_LOCAL_MACHINE needs administrator rights)";
            remove();
            return false;
        }
        if (disposition == REG_CREATED_NEW_KEY) createdKeys.push_back(path);
        start = end + 1;
    }
    entryKey = full;

    bool written = setString(key, "clsidPlug", guidText(entry.clsidPlug)) &&
                   setString(key, "clsidProps", guidText(entry.clsidProps)) &&
                   setString(key, "FullName", entry.fullName) && setString(key, "FullPath", entry.fullPath) &&
                   setString(key, "DosName", entry.dosName) && setNumber(key, "isVst", 1) &&
                   setNumber(key, "isSynth", entry.instrument ? 1 : 0) && setNumber(key, "isBad", 0) &&
                   setNumber(key, "registerAsPlug", 0) && setNumber(key, "registerAsSynth", entry.instrument ? 1 : 0) &&
                   setNumber(key, "defMidiPort", -1) && setNumber(key, "defMidiChan", 0) &&
                   setNumber(key, "extMidiMode", 0) && setNumber(key, "forceStereo", 0) &&
                   setNumber(key, "addVstPrefix", 0) && setNumber(key, "cxEditor", 0) &&
                   setNumber(key, "cyEditor", 0);
    RegCloseKey(key);
    if (!written) {
        error = "cannot write the values of HKEY_LOCAL_MACHINE\\" + full;
        remove();
        return false;
    }
    return true;
}

void CatalogueRegistration::remove() {
    if (!entryKey.empty() && (createdKeys.empty() || createdKeys.back() != entryKey))
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, entryKey.c_str());
    // Innermost first; a parent that now holds other entries stays.
    for (auto created = createdKeys.rbegin(); created != createdKeys.rend(); ++created)
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, created->c_str());
    createdKeys.clear();
    entryKey.clear();
}

}  // namespace ambrelink_host
