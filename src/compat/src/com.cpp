// The COM runtime subset: task allocator, apartments, external locks,
// class-identifier text, and in-process activation through the registry's
// "CLSID\{...}\InprocServer32" default value (after the class's "TreatAs"
// key, when it has one).
#include <windows.h>

#include "builtin_classes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

thread_local int apartmentDepth = 0;

// External locks of this thread's apartment: the first lock on an object
// takes one reference for the apartment, later locks only count, and the
// last unlock gives the reference back (whatever the last-unlock flag says,
// as the platform does for an object nothing else holds). An unlock of an
// object that holds no lock does nothing. Locks still held when the
// apartment closes are let go.
thread_local std::map<IUnknown*, ULONG> externalLocks;

void releaseExternalLocks() {
    std::map<IUnknown*, ULONG> held;
    held.swap(externalLocks);
    for (auto& [object, count] : held) object->Release();
}

std::mutex serversLock;
std::map<std::string, HMODULE> loadedServers;  // library path -> handle

typedef HRESULT (*GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT (*CanUnloadNowFunction)();

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" exactly.
bool parseGuid(LPCOLESTR text, GUID& out) {
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    uint8_t bytes[16];
    int byteIndex = 0;
    for (int i = 0; i < 38; ++i) {
        if (text[i] == 0) return false;
        if (pattern[i] != 'X') {
            if (text[i] != pattern[i]) return false;
            continue;
        }
        int high = hexValue(text[i]);
        int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || pattern[i + 1] != 'X') return false;
        bytes[byteIndex++] = static_cast<uint8_t>(high * 16 + low);
        ++i;
    }
    if (text[38] != 0) return false;
    out.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    out.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    out.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(out.Data4, bytes + 8, 8);
    return true;
}

// The default value of HKEY_CLASSES_ROOT "CLSID\{clsid}\<subKey>", or "".
std::string classValue(REFCLSID clsid, const char* subKey) {
    OLECHAR wide[39];
    StringFromGUID2(clsid, wide, 39);
    char key[80] = "CLSID\\";
    WideCharToMultiByte(CP_ACP, 0, wide, -1, key + 6, 40, nullptr, nullptr);
    std::strcat(key, "\\");
    std::strcat(key, subKey);
    HKEY server;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &server) != ERROR_SUCCESS) return {};
    char path[MAX_PATH + 1] = {};
    DWORD bytes = MAX_PATH;
    LSTATUS status = RegQueryValueExA(server, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &bytes);
    RegCloseKey(server);
    return status == ERROR_SUCCESS ? std::string(path) : std::string();
}

std::string serverPathOf(REFCLSID clsid) { return classValue(clsid, "InprocServer32"); }

// The class a "TreatAs" key sends requests for `clsid` to, or `clsid` itself.
GUID emulatedClass(REFCLSID clsid) {
    std::string text = classValue(clsid, "TreatAs");
    OLECHAR wide[64] = {};
    for (size_t i = 0; i < text.size() && i < 63; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
    GUID other;
    if (text.empty() || FAILED(CLSIDFromString(wide, &other))) return clsid;
    return other;
}

// Loads the class's in-process server, once per path. Kept apart from the
// call into the server, so that nothing with a destructor is on the stack
// when a server's code runs (it may fault, and a fault guard may leave by a
// long jump).
HRESULT loadServer(REFCLSID clsid, HMODULE& module) {
    std::string path = serverPathOf(clsid);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    std::lock_guard<std::mutex> guard(serversLock);
    auto found = loadedServers.find(path);
    if (found != loadedServers.end()) {
        module = found->second;
        return S_OK;
    }
    module = LoadLibraryA(path.c_str());
    if (!module) return static_cast<HRESULT>(0x8007007EL);  // the module could not be found
    loadedServers[path] = module;
    return S_OK;
}

}  // namespace

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) { return std::realloc(block, bytes ? bytes : 1); }

HRESULT CoInitialize(LPVOID) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
HRESULT CoInitializeEx(LPVOID, DWORD) { return apartmentDepth++ == 0 ? S_OK : S_FALSE; }
void CoUninitialize() {
    if (apartmentDepth > 0 && --apartmentDepth == 0) releaseExternalLocks();
}

HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL) {
    if (!object) return E_INVALIDARG;
    if (apartmentDepth == 0) return CO_E_NOTINITIALIZED;
    auto found = externalLocks.find(object);
    if (lock) {
        if (found == externalLocks.end()) {
            object->AddRef();
            externalLocks[object] = 1;
        } else {
            ++found->second;
        }
    } else if (found != externalLocks.end() && --found->second == 0) {
        externalLocks.erase(found);
        object->Release();
    }
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity) {
    if (!text || capacity < 39) return 0;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    for (int i = 0; i < 39; ++i) text[i] = static_cast<OLECHAR>(buffer[i]);
    return 39;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (!text) return S_OK;  // a null string is CLSID_NULL, as on Windows
    GUID parsed;
    if (!parseGuid(text, parsed)) return static_cast<HRESULT>(0x800401F3L);  // CO_E_CLASSSTRING
    *clsid = parsed;
    return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, LPGUID iid) {
    HRESULT hr = CLSIDFromString(text, iid);
    return hr == static_cast<HRESULT>(0x800401F3L) ? E_INVALIDARG : hr;
}

// A random identifier (version 4), as the platform makes them.
HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return E_FAIL;
        }
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    guid->Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (apartmentDepth == 0) return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    HRESULT builtIn;
    if (compat_builtin::classObject(clsid, riid, ppv, builtIn)) return builtIn;
    const GUID wanted = emulatedClass(clsid);
    HMODULE module = nullptr;
    HRESULT loaded = loadServer(wanted, module);
    if (FAILED(loaded)) return loaded;
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) return static_cast<HRESULT>(0x8007007FL);  // the procedure could not be found
    return getClassObject(wanted, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    std::lock_guard<std::mutex> guard(serversLock);
    for (auto it = loadedServers.begin(); it != loadedServers.end();) {
        auto canUnload = reinterpret_cast<CanUnloadNowFunction>(GetProcAddress(it->second, "DllCanUnloadNow"));
        if (canUnload && canUnload() == S_OK) {
            FreeLibrary(it->second);
            it = loadedServers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // extern "C"
