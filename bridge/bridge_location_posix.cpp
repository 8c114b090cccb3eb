// Where the native bridge program is: beside the library (or program) that
// holds the adapter, else where AMBRELINK_BRIDGE_DIR says.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/bridge_client.h"

namespace ambrelink::bridge {
namespace {

bool tryFolder(const std::string& folder, const char* name, char* path, size_t capacity) {
    if (folder.empty()) return false;
    const std::string candidate = folder + "/" + name;
    if (candidate.size() + 1 > capacity || access(candidate.c_str(), X_OK) != 0) return false;
    std::memcpy(path, candidate.c_str(), candidate.size() + 1);
    return true;
}

}  // namespace

bool findBridgeProgram(bool sixtyFourBit, char* path, size_t capacity) {
    const char* name = bridgeProgramName(sixtyFourBit);
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&findBridgeProgram), &info) && info.dli_fname) {
        std::string library = info.dli_fname;
        const size_t slash = library.rfind('/');
        if (slash != std::string::npos && tryFolder(library.substr(0, slash), name, path, capacity)) return true;
    }
    const char* folder = std::getenv("AMBRELINK_BRIDGE_DIR");
    return folder && tryFolder(folder, name, path, capacity);
}

}  // namespace ambrelink::bridge
