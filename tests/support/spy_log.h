// The spy test plug-in's controls and log, reached through the spy's own
// library. The object holds that library open, so the spy's settings and
// log outlive any host that loads and releases it in the meantime.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spy_exports.h"

namespace testing_support {

class SpyLog {
public:
    // Loads the spy and resets it to its default settings with an empty log.
    // Going away only lets the library go: the settings stay, so a host that
    // still holds the spy keeps working with what the test configured.
    SpyLog();
    ~SpyLog();
    SpyLog(const SpyLog&) = delete;
    SpyLog& operator=(const SpyLog&) = delete;

    // The library was loaded and has every export the tests use.
    bool ready() const { return configureProc && logProc && clearProc && askProc && hookProc && requestHookProc; }

    // Resets every setting and clears the log, then applies these settings
    // (space-separated name=value, as spy_exports.h lists them).
    void configure(const std::string& settings) { configureProc(settings.c_str()); }
    void reset(const std::string& settings = "") { configure(settings); }
    void clearLog() { clearProc(); }

    // Every logged line, oldest first.
    std::vector<std::string> lines() const;
    std::vector<std::string> log() const { return lines(); }
    // The logged lines that start with this text, in order.
    std::vector<std::string> linesStartingWith(const std::string& start) const;

    // Sends a request to the host the spy lives in; -1 when it lives in none.
    intptr_t askHost(int32_t opcode, int32_t index = 0, intptr_t value = 0) { return askProc(opcode, index, value); }
    // Runs the hook once instead of the next processing call.
    void setProcessHook(SpyProcessHookProc hook, void* context) { hookProc(hook, context); }
    // Runs the hook once inside the next request with this opcode.
    void setRequestHook(int32_t opcode, SpyProcessHookProc hook, void* context) { requestHookProc(opcode, hook, context); }

    // Where the spy's library is, as hosts are given it.
    const std::string path;

private:
    HMODULE library = nullptr;
    SpyConfigureProc configureProc = nullptr;
    SpyLogProc logProc = nullptr;
    SpyClearLogProc clearProc = nullptr;
    SpyAskHostProc askProc = nullptr;
    SpySetProcessHookProc hookProc = nullptr;
    SpySetRequestHookProc requestHookProc = nullptr;
};

}  // namespace testing_support
