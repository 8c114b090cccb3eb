// Dynamic libraries over dlopen, and module file names. A module handle is
// either a dlopen handle (from LoadLibraryA) or the base address of a loaded
// object (what a library's own load hook passes to DllMain).
#include <windows.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {
std::mutex modulesLock;
// dlopen handle -> path as given and how many LoadLibraryA calls hold it: a
// library loaded twice stays ours until it has been freed twice.
struct OpenedModule {
    std::string path;
    unsigned loads = 0;
};
std::map<HMODULE, OpenedModule> openedModules;
}

extern "C" {

HMODULE LoadLibraryA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(modulesLock);
    OpenedModule& opened = openedModules[reinterpret_cast<HMODULE>(handle)];
    if (opened.loads++ == 0) opened.path = path;
    return reinterpret_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) return FALSE;
    {
        std::lock_guard<std::mutex> guard(modulesLock);
        auto opened = openedModules.find(module);
        if (opened != openedModules.end() && --opened->second.loads == 0) openedModules.erase(opened);
    }
    return dlclose(module) == 0 ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) return nullptr;
    dlerror();
    void* symbol = dlsym(module, name);
    // dlsym also searches the libraries the module depends on; Windows looks
    // only at the module's own exports.
    bool loadedByUs;
    {
        std::lock_guard<std::mutex> guard(modulesLock);
        loadedByUs = openedModules.count(module) != 0;
    }
    if (symbol && loadedByUs) {
        Dl_info info{};
        struct link_map* definedIn = nullptr;
        struct link_map* moduleMap = nullptr;
        if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&definedIn), RTLD_DL_LINKMAP) ||
            dlinfo(module, RTLD_DI_LINKMAP, &moduleMap) != 0 || definedIn != moduleMap)
            symbol = nullptr;
    }
    if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD capacity) {
    if (!path || capacity == 0) return 0;
    std::string found;
    if (!module || module == GetModuleHandleA(nullptr)) {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0) found.assign(buffer, static_cast<size_t>(n));
    } else {
        std::lock_guard<std::mutex> guard(modulesLock);
        auto opened = openedModules.find(module);
        if (opened != openedModules.end()) {
            found = opened->second.path;
        } else {
            Dl_info info{};
            if (dladdr(module, &info) && info.dli_fname) found = info.dli_fname;
        }
    }
    if (found.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // A name that does not fit is cut to the buffer, terminator included, and
    // the full capacity is returned, so callers can tell it was cut.
    if (found.size() >= capacity) {
        std::memcpy(path, found.data(), capacity - 1);
        path[capacity - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return capacity;
    }
    std::memcpy(path, found.data(), found.size());
    path[found.size()] = '\0';
    return static_cast<DWORD>(found.size());
}

HMODULE GetModuleHandleA(LPCSTR name) {
    if (name) return nullptr;  // only the program itself is asked for by the product
    static HMODULE program = reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    return program;
}

}  // extern "C"
