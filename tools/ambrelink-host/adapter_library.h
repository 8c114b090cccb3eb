// The adapter library as a host sees it: a COM in-process server loaded by
// path, reached only through its exported DllGetClassObject and
// DllCanUnloadNow.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

namespace ambrelink_host {

class AdapterLibrary {
public:
    AdapterLibrary() = default;
    ~AdapterLibrary() { unload(); }
    AdapterLibrary(const AdapterLibrary&) = delete;
    AdapterLibrary& operator=(const AdapterLibrary&) = delete;

    bool load(const std::string& path, std::string& error);
    HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object) const;
    HRESULT canUnloadNow() const;
    void unload();
    bool loaded() const { return module != nullptr; }

private:
    typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
    typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFunction)();

    HMODULE module = nullptr;
    GetClassObjectFunction getClassObjectEntry = nullptr;
    CanUnloadNowFunction canUnloadNowEntry = nullptr;
};

// The adapter library beside this program: in the build tree the program is
// <build>/tools and the library <build>/src; installed, both share a folder.
std::string defaultAdapterLibraryPath();

// An absolute form of `path` in the platform's own notation.
std::string absolutePath(const std::string& path);

// Whether a file exists at `path`.
bool fileExists(const std::string& path);

}  // namespace ambrelink_host
