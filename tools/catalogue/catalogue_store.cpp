#include "catalogue_store.h"

#include "catalogue_names.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace ambrelink_catalog {
namespace {

constexpr char catalogueKey[] = "Software\\Corvantic\\Ambrelink\\Plug-Ins";
constexpr char catalogueKeyShown[] = "HKEY_LOCAL_MACHINE\\Software\\Corvantic\\Ambrelink\\Plug-Ins";
constexpr char softSynthKey[] = "Software\\CLASSES\\MfxSoftSynths\\";

// The numbers of an entry, by their registry names.
struct NumberValue {
    const char* name;
    int32_t CatalogueRecord::*field;
};
const NumberValue numberValues[] = {
    {"uniqueId", &CatalogueRecord::uniqueId},         {"isVst", &CatalogueRecord::isVst},
    {"isSynth", &CatalogueRecord::isSynth},           {"isBad", &CatalogueRecord::isBad},
    {"wantEvents", &CatalogueRecord::wantEvents},     {"numInputs", &CatalogueRecord::numInputs},
    {"numOutputs", &CatalogueRecord::numOutputs},     {"numPrograms", &CatalogueRecord::numPrograms},
    {"numParams", &CatalogueRecord::numParams},       {"progsChunks", &CatalogueRecord::progsChunks},
    {"registerAsPlug", &CatalogueRecord::registerAsPlug}, {"registerAsSynth", &CatalogueRecord::registerAsSynth},
    {"cxEditor", &CatalogueRecord::cxEditor},         {"cyEditor", &CatalogueRecord::cyEditor},
    {"defMidiPort", &CatalogueRecord::defMidiPort},   {"defMidiChan", &CatalogueRecord::defMidiChan},
    {"extMidiMode", &CatalogueRecord::extMidiMode},   {"forceStereo", &CatalogueRecord::forceStereo},
    {"addVstPrefix", &CatalogueRecord::addVstPrefix}, {"bridge", &CatalogueRecord::bridge},
    {"width", &CatalogueRecord::width},
};

std::string systemMessage(LSTATUS status) {
    if (status == ERROR_ACCESS_DENIED) return "access denied";
    if (status == ERROR_FILE_NOT_FOUND) return "not found";
    if (status == ERROR_REGISTRY_IO_FAILED) return "the registry could not be written";
    return "error " + std::to_string(status);
}

std::string needsAdministrator() {
    return std::string("changing the machine-wide catalogue (") + catalogueKeyShown +
           ") needs administrator rights: run ambrelink-catalog as an administrator";
}

std::string readText(HKEY key, const char* name) {
    DWORD bytes = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0) return {};
    std::string text(bytes, '\0');
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &bytes) != ERROR_SUCCESS)
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

int32_t readNumber(HKEY key, const char* name, int32_t absent) {
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS)
        return absent;
    return static_cast<int32_t>(value);
}

LSTATUS writeText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LSTATUS writeNumber(HKEY key, const char* name, int32_t number) {
    DWORD value = static_cast<DWORD>(number);
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

LSTATUS CatalogueStore::openKey(HKEY root, const std::string& path, REGSAM access, HKEY& key) const {
    return RegOpenKeyExA(root, path.c_str(), 0, access | view, &key);
}

// Removes a key with everything below it.
LSTATUS CatalogueStore::deleteTree(HKEY parent, const std::string& name) const {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS | view, &key);
    if (status != ERROR_SUCCESS) return status;
    char child[256];
    for (;;) {
        DWORD chars = sizeof child;
        if (RegEnumKeyExA(key, 0, child, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (deleteTree(key, child) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
#ifdef _WIN32
    return RegDeleteKeyExA(parent, name.c_str(), view, 0);
#else
    return RegDeleteKeyA(parent, name.c_str());
#endif
}

CatalogueUpdate::CatalogueUpdate() {
#ifdef _WIN32
    // One for the machine, as the catalogue is: every session's copies wait.
    HANDLE named = CreateMutexA(nullptr, FALSE, "Global\\AmbrelinkCatalogueUpdate");
    if (!named) named = CreateMutexA(nullptr, FALSE, "AmbrelinkCatalogueUpdate");
    const DWORD waited = named ? WaitForSingleObject(named, INFINITE) : WAIT_FAILED;
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        error = "cannot lock the catalogue (error " + std::to_string(GetLastError()) + ")";
        if (named) CloseHandle(named);
        return;
    }
    mutex = named;
#else
    if (!compat::beginRegistryFileUpdate(error) && error.empty()) error = "cannot lock the catalogue";
#endif
}

CatalogueUpdate::~CatalogueUpdate() {
#ifdef _WIN32
    if (mutex) {
        ReleaseMutex(static_cast<HANDLE>(mutex));
        CloseHandle(static_cast<HANDLE>(mutex));
    }
#else
    compat::endRegistryFileUpdate();
#endif
}

std::string classIdText(const GUID& id) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                  id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    return text;
}

bool parseClassId(const std::string& text, GUID& id) {
    if (text.size() != 38) return false;
    OLECHAR wide[39] = {};
    for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<OLECHAR>(static_cast<unsigned char>(text[i]));
    return SUCCEEDED(CLSIDFromString(wide, &id));
}

bool CatalogueStore::readAll(std::vector<CatalogueRecord>& records, std::string& error) const {
    records.clear();
    HKEY plugins = nullptr;
    LSTATUS status = openKey(HKEY_LOCAL_MACHINE, catalogueKey, KEY_READ, plugins);
    if (status == ERROR_FILE_NOT_FOUND) return true;
    if (status != ERROR_SUCCESS) {
        error = std::string("cannot read the catalogue ") + catalogueKeyShown + " (" + systemMessage(status) + ")";
        return false;
    }
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(plugins, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        if (openKey(plugins, name, KEY_READ, key) != ERROR_SUCCESS) continue;
        CatalogueRecord record;
        record.dosName = name;
        record.fullName = readText(key, "FullName");
        record.fullPath = readText(key, "FullPath");
        record.badReason = readText(key, "badReason");
        parseClassId(readText(key, "clsidPlug"), record.clsidPlug);
        parseClassId(readText(key, "clsidProps"), record.clsidProps);
        // Absent numbers read as zero, as the adapter reads them.
        for (const NumberValue& value : numberValues) record.*value.field = readNumber(key, value.name, 0);
        RegCloseKey(key);
        records.push_back(record);
    }
    RegCloseKey(plugins);
    return true;
}

bool CatalogueStore::checkWritable(std::string& error, bool* denied) const {
    HKEY plugins = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, catalogueKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_READ | KEY_WRITE | view, nullptr, &plugins, nullptr);
    if (denied) *denied = status == ERROR_ACCESS_DENIED;
    if (status == ERROR_ACCESS_DENIED) {
        error = needsAdministrator();
        return false;
    }
    if (status != ERROR_SUCCESS) {
        error = std::string("cannot open the catalogue ") + catalogueKeyShown + " (" + systemMessage(status) + ")";
        return false;
    }
    RegCloseKey(plugins);
    // Natively the registry lives in a file, which may be one that cannot be
    // written: better said now than after the probes.
    return flush(error);
}

bool CatalogueStore::add(const CatalogueRecord& record, std::string& error) const {
    if (!checkWritable(error)) return false;
    const std::string path = std::string(catalogueKey) + "\\" + record.dosName;
    HKEY key = nullptr;
    DWORD disposition = 0;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS | view, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS) {
        error = status == ERROR_ACCESS_DENIED ? needsAdministrator()
                                              : "cannot make the catalogue entry " + record.dosName + " (" +
                                                    systemMessage(status) + ")";
        return false;
    }
    if (disposition != REG_CREATED_NEW_KEY) {
        RegCloseKey(key);
        error = "the catalogue already has an entry " + record.dosName;
        return false;
    }
    status = writeText(key, "clsidPlug", classIdText(record.clsidPlug));
    if (status == ERROR_SUCCESS) status = writeText(key, "clsidProps", classIdText(record.clsidProps));
    if (status == ERROR_SUCCESS) status = writeText(key, "FullName", record.fullName);
    if (status == ERROR_SUCCESS) status = writeText(key, "FullPath", record.fullPath);
    if (status == ERROR_SUCCESS) status = writeText(key, "DosName", record.dosName);
    for (const NumberValue& value : numberValues)
        if (status == ERROR_SUCCESS) status = writeNumber(key, value.name, record.*value.field);
    if (status == ERROR_SUCCESS && !record.badReason.empty()) status = writeText(key, "badReason", record.badReason);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        deleteTree(HKEY_LOCAL_MACHINE, path);
        error = "cannot write the catalogue entry " + record.dosName + " (" + systemMessage(status) +
                "); nothing of it was kept";
        return false;
    }
    return true;
}

bool CatalogueStore::remove(const std::string& dosName, std::string& error) const {
    LSTATUS status = deleteTree(HKEY_LOCAL_MACHINE, std::string(catalogueKey) + "\\" + dosName);
    if (status == ERROR_SUCCESS) return true;
    error = status == ERROR_ACCESS_DENIED
                ? needsAdministrator()
                : "cannot delete the catalogue entry " + dosName + " (" + systemMessage(status) + ")";
    return false;
}

bool CatalogueStore::changeEntry(const std::string& dosName, const char* valueName, std::string& error,
                                 const std::function<LSTATUS(HKEY)>& write) const {
    HKEY key = nullptr;
    LSTATUS status = openKey(HKEY_LOCAL_MACHINE, std::string(catalogueKey) + "\\" + dosName, KEY_SET_VALUE, key);
    if (status == ERROR_SUCCESS) {
        status = write(key);
        RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS) return flush(error);
    error = status == ERROR_ACCESS_DENIED ? needsAdministrator()
                                          : "cannot change " + std::string(valueName) + " of the catalogue entry " +
                                                dosName + " (" + systemMessage(status) + ")";
    return false;
}

bool CatalogueStore::setText(const std::string& dosName, const char* valueName, const std::string& text,
                             std::string& error) const {
    return changeEntry(dosName, valueName, error, [&](HKEY key) { return writeText(key, valueName, text); });
}

bool CatalogueStore::setNumber(const std::string& dosName, const char* valueName, int32_t number,
                               std::string& error) const {
    return changeEntry(dosName, valueName, error, [&](HKEY key) { return writeNumber(key, valueName, number); });
}

bool CatalogueStore::classRegistered(const GUID& clsid) const {
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + classIdText(clsid) + "\\InprocServer32";
    if (openKey(HKEY_CLASSES_ROOT, path, KEY_READ, key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string CatalogueStore::classServer(const GUID& clsid) const {
    HKEY key = nullptr;
    const std::string path = "CLSID\\" + classIdText(clsid) + "\\InprocServer32";
    if (openKey(HKEY_CLASSES_ROOT, path, KEY_READ, key) != ERROR_SUCCESS) return {};
    std::string server = readText(key, nullptr);
    RegCloseKey(key);
    return server;
}

void CatalogueStore::removeSoftSynthOffer(const GUID& clsidPlug) const {
    deleteTree(HKEY_LOCAL_MACHINE, softSynthKey + classIdText(clsidPlug));
}

bool CatalogueStore::otherWidth(CatalogueStore& other) const {
#ifdef _WIN32
    REGSAM own = view;
    if (!own) {
#ifdef _WIN64
        own = KEY_WOW64_64KEY;
#else
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
        own = KEY_WOW64_32KEY;
#endif
    }
    other = CatalogueStore(own == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
    return true;
#else
    (void)other;
    return false;
#endif
}

void CatalogueStore::removeClassServedBy(const GUID& clsid, const std::string& libraryFileName) const {
    const std::string server = classServer(clsid);
    const size_t slash = server.find_last_of("\\/:");
    const std::string serverName = slash == std::string::npos ? server : server.substr(slash + 1);
    if (server.empty() || !sameName(serverName, libraryFileName)) return;
    deleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\" + classIdText(clsid));
}

bool CatalogueStore::flush(std::string& error) const {
    const LSTATUS status = RegFlushKey(HKEY_LOCAL_MACHINE);
    if (status == ERROR_SUCCESS) return true;
    error = "cannot save the catalogue (" + systemMessage(status) + ")";
    return false;
}

}  // namespace ambrelink_catalog
