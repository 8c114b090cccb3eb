#include "test_paths.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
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

std::string newBuildFile(const std::string& stem) {
#ifdef _WIN32
    const unsigned long id = GetCurrentProcessId();
#else
    const unsigned long id = static_cast<unsigned long>(getpid());
#endif
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path = buildPath(stem + "-" + std::to_string(id) + "-" + std::to_string(attempt));
#ifdef _WIN32
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return path;
#else
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST) return path;
#endif
    }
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
