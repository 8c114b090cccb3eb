#include "test_paths.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {
namespace {

// Test programs that hold the library's code themselves have no bridge
// program beside them: before any test runs, they say where the build put
// it, unless the environment already does.
const bool bridgeFolderKnown = [] {
    if (std::getenv("AMBRELINK_BRIDGE_DIR")) return true;
    const std::string folder = buildPath("src");
#ifdef _WIN32
    SetEnvironmentVariableA("AMBRELINK_BRIDGE_DIR", folder.c_str());
    _putenv_s("AMBRELINK_BRIDGE_DIR", folder.c_str());
#else
    setenv("AMBRELINK_BRIDGE_DIR", folder.c_str(), 1);
#endif
    return true;
}();

}  // namespace

std::string buildPath(const std::string& relative) {
    std::string path = std::string(AMBRELINK_BINARY_DIR) + "/" + relative;
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
    path = "Z:" + path;
#endif
    return path;
}

std::string productLibraryPath() {
#ifdef _WIN32
    return buildPath("src/ambrelink.dll");
#else
    return buildPath("src/libambrelink.so");
#endif
}

std::string pluginPath(const std::string& name) {
#ifdef _WIN32
    return buildPath("plugins/" + name + ".dll");
#else
    return buildPath("plugins/" + name + ".so");
#endif
}

#ifdef AMBRELINK_OTHER_WIDTH_DIR
std::string otherWidthPluginPath(const std::string& name) {
    std::string path = std::string(AMBRELINK_OTHER_WIDTH_DIR) + "/plugins/" + name + ".dll";
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}
#endif

}  // namespace testing_support
