// Where the bridge programs are: beside the adapter's DLL, where the setup
// program installs them, else where AMBRELINK_BRIDGE_DIR says.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/bridge_client.h"

namespace ambrelink::bridge {
namespace {

bool tryFolder(const std::string& folder, const char* name, char* path, size_t capacity) {
    if (folder.empty()) return false;
    const std::string candidate = folder + "\\" + name;
    if (candidate.size() + 1 > capacity) return false;
    const DWORD attributes = GetFileAttributesA(candidate.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::memcpy(path, candidate.c_str(), candidate.size() + 1);
    return true;
}

}  // namespace

bool findBridgeProgram(bool sixtyFourBit, char* path, size_t capacity) {
    const char* name = bridgeProgramName(sixtyFourBit);
    HMODULE self = nullptr;
    char library[MAX_PATH];
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&findBridgeProgram), &self) &&
        GetModuleFileNameA(self, library, sizeof library)) {
        std::string folder = library;
        const size_t slash = folder.find_last_of("\\/");
        if (slash != std::string::npos && tryFolder(folder.substr(0, slash), name, path, capacity)) return true;
    }
    const char* folder = std::getenv("AMBRELINK_BRIDGE_DIR");
    return folder && tryFolder(folder, name, path, capacity);
}

}  // namespace ambrelink::bridge
