#include "adapter_library.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#ifndef _WIN32
#include <climits>
#endif

namespace ambrelink_host {
namespace {

#ifdef _WIN32
const char* const libraryFileName = "ambrelink.dll";
const char separator = '\\';
#else
const char* const libraryFileName = "libambrelink.so";
const char separator = '/';
#endif

std::string programFolder() {
    char path[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string program(path, length);
    size_t cut = program.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : program.substr(0, cut);
}

}  // namespace

bool fileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFREG;
}

std::string absolutePath(const std::string& path) {
#ifdef _WIN32
    char full[MAX_PATH] = {};
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full, length) : path;
#else
    char full[PATH_MAX];
    return realpath(path.c_str(), full) ? std::string(full) : path;
#endif
}

std::string defaultAdapterLibraryPath() {
    std::string folder = programFolder();
    std::string inBuildTree = folder + separator + ".." + separator + "src" + separator + libraryFileName;
    std::string beside = folder + separator + libraryFileName;
    return fileExists(inBuildTree) || !fileExists(beside) ? absolutePath(inBuildTree) : beside;
}

bool AdapterLibrary::load(const std::string& path, std::string& error) {
    unload();
    module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load the adapter library " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    getClassObjectEntry = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
    canUnloadNowEntry = reinterpret_cast<CanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
    if (!getClassObjectEntry || !canUnloadNowEntry) {
        error = path + " is not a COM in-process server (no DllGetClassObject or DllCanUnloadNow)";
        unload();
        return false;
    }
    return true;
}

HRESULT AdapterLibrary::getClassObject(REFCLSID clsid, REFIID iid, void** object) const {
    if (!getClassObjectEntry) return E_UNEXPECTED;
    return getClassObjectEntry(clsid, iid, object);
}

HRESULT AdapterLibrary::canUnloadNow() const { return canUnloadNowEntry ? canUnloadNowEntry() : E_UNEXPECTED; }

void AdapterLibrary::unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
    getClassObjectEntry = nullptr;
    canUnloadNowEntry = nullptr;
}

}  // namespace ambrelink_host
