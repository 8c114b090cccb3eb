#include "bridge_fixture.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#else
#include <tlhelp32.h>
#endif

#include "test_paths.h"

namespace bridge_testing {

namespace {

// Before main, so that the spy's first load in this process already sees it.
const bool logsShared = testing_support::sharePluginLogsWithBridges();

}  // namespace

void setBridgeTimeouts(unsigned processMs, unsigned otherMs) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const struct {
        const char* name;
        unsigned value;
    } values[] = {{"bridgeProcessTimeout", processMs}, {"bridgeTimeout", otherMs}};
    for (const auto& value : values) {
        if (value.value) {
            DWORD data = value.value;
            RegSetValueExA(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
        } else {
            RegDeleteValueA(key, value.name);
        }
    }
    RegCloseKey(key);
}

std::vector<unsigned long> bridgeProcesses(unsigned long parent) {
    std::vector<unsigned long> found;
#ifdef _WIN32
    if (!parent) parent = GetCurrentProcessId();
#else
    if (!parent) parent = static_cast<unsigned long>(getpid());
#endif
#ifdef _WIN32
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ParentProcessID == parent &&
            std::string(entry.szExeFile).find("ambrelink-bridge") != std::string::npos)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
#else
    // "pid (name) state ppid ..." of each process, for live children that
    // run the bridge program.
    DIR* processes = opendir("/proc");
    while (dirent* item = processes ? readdir(processes) : nullptr) {
        const std::string path = std::string("/proc/") + item->d_name + "/stat";
        FILE* status = std::fopen(path.c_str(), "r");
        if (!status) continue;
        char line[512] = {};
        const size_t got = std::fread(line, 1, sizeof line - 1, status);
        std::fclose(status);
        const std::string text(line, got);
        const size_t close = text.rfind(')');
        char state = 0;
        unsigned long parentOfIt = 0;
        if (close != std::string::npos && text.find("(ambrelink-bridg") != std::string::npos &&
            std::sscanf(text.c_str() + close + 1, " %c %lu", &state, &parentOfIt) == 2 && parentOfIt == parent &&
            state != 'Z')
            found.push_back(std::strtoul(item->d_name, nullptr, 10));
    }
    if (processes) closedir(processes);
#endif
    return found;
}

}  // namespace bridge_testing
