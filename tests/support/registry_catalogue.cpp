#include "registry_catalogue.h"

#include <objbase.h>

#ifndef _WIN32
#include <compat_testing.h>
#endif

#include <stdexcept>

namespace testing_support {

namespace {

HKEY createKey(const std::string& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create registry key " + path);
    return key;
}

std::string entryPath(const std::string& subKey) { return std::string(catalogueKeyPath) + "\\" + subKey; }

#ifdef _WIN32
bool keyExists(const char* path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}
#endif

}  // namespace

RegistryCatalogue::RegistryCatalogue(REGSAM view) : view(view) {
#ifdef _WIN32
    corvanticExisted = keyExists("Software\\Corvantic", view);
#else
    compat::clearRegistry();
#endif
    remove();
}

RegistryCatalogue::~RegistryCatalogue() {
#ifdef _WIN32
    if (!corvanticExisted) {
        HKEY corvantic = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic", 0, KEY_ALL_ACCESS | view, &corvantic) ==
            ERROR_SUCCESS) {
            RegDeleteTreeA(corvantic, nullptr);
            RegCloseKey(corvantic);
        }
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic", view, 0);
        return;
    }
#endif
    remove();
}

void RegistryCatalogue::createEmptyKey() { RegCloseKey(createKey(catalogueKeyPath, view)); }

void RegistryCatalogue::add(const CataloguedPlugin& plugin) {
    setString(plugin.subKey, "clsidPlug", plugin.clsidPlug);
    setString(plugin.subKey, "clsidProps", plugin.clsidProps);
    setString(plugin.subKey, "FullName", plugin.fullName);
    setString(plugin.subKey, "FullPath", plugin.fullPath);
    setString(plugin.subKey, "DosName", plugin.subKey);
    // No MIDI input, as the configuration wizard writes it: a missing value
    // reads as 0, device 0, which a filter then opens (and, when there is
    // none, reports in a message box).
    setNumber(plugin.subKey, "defMidiPort", 0xFFFFFFFFu);
}

void RegistryCatalogue::setString(const std::string& subKey, const char* name, const std::string& value) {
    HKEY key = createKey(entryPath(subKey), view);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void RegistryCatalogue::setNumber(const std::string& subKey, const char* name, DWORD value) {
    HKEY key = createKey(entryPath(subKey), view);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void RegistryCatalogue::remove() {
    HKEY plugins = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, catalogueKeyPath, 0, KEY_ALL_ACCESS | view, &plugins) != ERROR_SUCCESS) return;
    // Sub-keys first: a key with sub-keys cannot be deleted.
    char name[512];
    for (;;) {
        DWORD nameChars = sizeof name;
        if (RegEnumKeyExA(plugins, 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (RegDeleteKeyA(plugins, name) != ERROR_SUCCESS) break;
    }
    RegCloseKey(plugins);
#ifdef _WIN32
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, catalogueKeyPath, view, 0);
#else
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, catalogueKeyPath);
#endif
}

std::string classIdText(const GUID& id) {
    OLECHAR wide[64] = {};
    StringFromGUID2(id, wide, 64);
    char text[64] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

}  // namespace testing_support
