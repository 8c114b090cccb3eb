#include "test_paths.h"

namespace testing_support {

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
