#include "spy_log.h"

#include "test_paths.h"

#include <sstream>

namespace testing_support {

SpyLog::SpyLog() : path(pluginPath("spy")) {
    library = LoadLibraryA(path.c_str());
    if (!library) return;
    configureProc = reinterpret_cast<SpyConfigureProc>(GetProcAddress(library, "spyConfigure"));
    logProc = reinterpret_cast<SpyLogProc>(GetProcAddress(library, "spyLog"));
    clearProc = reinterpret_cast<SpyClearLogProc>(GetProcAddress(library, "spyClearLog"));
    askProc = reinterpret_cast<SpyAskHostProc>(GetProcAddress(library, "spyAskHost"));
    hookProc = reinterpret_cast<SpySetProcessHookProc>(GetProcAddress(library, "spySetProcessHook"));
    requestHookProc = reinterpret_cast<SpySetRequestHookProc>(GetProcAddress(library, "spySetRequestHook"));
    if (configureProc) configureProc("");
}

SpyLog::~SpyLog() {
    if (library) FreeLibrary(library);
}

std::vector<std::string> SpyLog::lines() const {
    std::vector<std::string> all;
    std::istringstream text(logProc ? logProc() : "");
    for (std::string line; std::getline(text, line);) all.push_back(line);
    return all;
}

std::vector<std::string> SpyLog::linesStartingWith(const std::string& start) const {
    std::vector<std::string> matching;
    for (const std::string& line : lines())
        if (line.compare(0, start.size(), start) == 0) matching.push_back(line);
    return matching;
}

}  // namespace testing_support
