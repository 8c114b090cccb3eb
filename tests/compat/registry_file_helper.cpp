// One short-lived "process" of the registry-file tests: it works on the
// stand-in's registry, which it shares with the next run through the file
// named by AMBRELINK_REGISTRY, and prints what it read.
//   registry_file_helper set KEY NAME TEXT     a string value under HKLM\KEY
//   registry_file_helper bytes KEY NAME HEX    a binary value
//   registry_file_helper get KEY NAME          prints the value's bytes in hex
//   registry_file_helper keys KEY              prints the sub-keys, one a line
//   registry_file_helper delete KEY            removes an empty key
//   registry_file_helper crash KEY NAME TEXT   sets the value, then aborts
//   registry_file_helper flush KEY NAME TEXT   sets the value and saves at once
//                                              (exit 3 if RegFlushKey fails)
//   registry_file_helper late MS COMMAND ...   reads the registry, waits MS
//                                              milliseconds, then runs COMMAND
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: registry_file_helper set|bytes|get|keys|delete|crash|flush ...\n", stderr);
    return 2;
}

HKEY openKey(const char* path, bool create) {
    HKEY key = nullptr;
    LSTATUS status = create ? RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                              nullptr)
                            : RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}

bool setValue(const char* path, const char* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY key = openKey(path, true);
    if (!key) return false;
    bool done = RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return done;
}

std::vector<BYTE> fromHex(const char* hex) {
    std::vector<BYTE> bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) bytes.push_back(static_cast<BYTE>(std::strtoul(std::string(hex + i, 2).c_str(), nullptr, 16)));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "late") == 0) {
        HKEY key = openKey("Software", false);  // the first registry call reads the file
        if (key) RegCloseKey(key);
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const char* path = argv[2];
    if ((command == "set" || command == "crash" || command == "flush") && argc == 5) {
        std::vector<BYTE> text(argv[4], argv[4] + std::strlen(argv[4]) + 1);
        if (!setValue(path, argv[3], REG_SZ, text)) return 1;
        if (command == "crash") std::abort();
        if (command == "flush" && RegFlushKey(HKEY_LOCAL_MACHINE) != ERROR_SUCCESS) return 3;
        return 0;
    }
    if (command == "bytes" && argc == 5) return setValue(path, argv[3], REG_BINARY, fromHex(argv[4])) ? 0 : 1;
    if (command == "get" && argc == 4) {
        HKEY key = openKey(path, false);
        if (!key) return 1;
        BYTE data[1024];
        DWORD bytes = sizeof data;
        LSTATUS status = RegQueryValueExA(key, argv[3], nullptr, nullptr, data, &bytes);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return 1;
        for (DWORD i = 0; i < bytes; ++i) std::printf("%02x", data[i]);
        std::printf("\n");
        return 0;
    }
    if (command == "keys" && argc == 3) {
        HKEY key = openKey(path, false);
        if (!key) return 1;
        char name[256];
        for (DWORD index = 0;; ++index) {
            DWORD chars = sizeof name;
            if (RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            std::printf("%s\n", name);
        }
        RegCloseKey(key);
        return 0;
    }
    if (command == "delete" && argc == 3) return RegDeleteKeyA(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS ? 0 : 1;
    return usage();
}
