#include "plugin_check.h"

#include <windows.h>

#include "adapter_library.h"

namespace ambrelink_host {

bool checkPluginLibrary(const std::string& path, std::string& error) {
    if (!fileExists(path)) {
        error = "plug-in not found: " + path;
        return false;
    }
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path + " as a library (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    bool hasEntry = false;
    for (const char* name : {"main", "Main", "VSTPluginMain"})
        if (GetProcAddress(module, name)) hasEntry = true;
    FreeLibrary(module);
    if (!hasEntry) {
        error = path + " is not a VST 2 plug-in: it exports no entry point (main, Main or VSTPluginMain)";
        return false;
    }
    return true;
}

}  // namespace ambrelink_host
