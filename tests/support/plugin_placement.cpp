#include "plugin_placement.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "test_paths.h"

namespace testing_support {

std::vector<Placement> bridgedPlacements() {
#ifdef AMBRELINK_OTHER_WIDTH_DIR
    return {Placement::bridged, Placement::otherWidth};
#else
    return {Placement::bridged};
#endif
}

std::vector<Placement> allPlacements() {
    std::vector<Placement> all = {Placement::inProcess};
    for (Placement placement : bridgedPlacements()) all.push_back(placement);
    return all;
}

std::string placedPluginPath(Placement placement, const std::string& name) {
#ifdef AMBRELINK_OTHER_WIDTH_DIR
    if (placement == Placement::otherWidth) return otherWidthPluginPath(name);
#endif
    (void)placement;
    return pluginPath(name);
}

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

namespace {

const struct {
    const char* variable;
    const char* file;
} sharedLogs[] = {{"AMBRELINK_SPY_SHARED", "spy-shared"}, {"AMBRELINK_RECORDER_SHARED", "recorder-shared"}};

// The shared files go with the program.
struct SharedFileRemover {
    ~SharedFileRemover() {
        if (!armed) return;
        for (const auto& log : sharedLogs)
            if (const char* path = std::getenv(log.variable)) std::remove(path);
    }
    bool armed = false;
};
SharedFileRemover sharedFileRemover;

}  // namespace

bool sharePluginLogsWithBridges() {
    for (const auto& log : sharedLogs) setVariable(log.variable, newBuildFile(std::string("tests/") + log.file));
    sharedFileRemover.armed = true;
    return true;
}

}  // namespace testing_support
