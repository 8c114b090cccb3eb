#include "catalog/midi_defaults.h"

#include <windows.h>

#include <cstdio>

#include "catalog/catalog_keys.h"

namespace ambrelink {
namespace {

// Filters and pages hold entries through read-only pointers; the entries
// themselves are plain records (the catalogue's, or a caller's), and this is
// the one place that changes them.
PluginEntry& writable(const PluginEntry& entry) { return const_cast<PluginEntry&>(entry); }

// Writes the value under the entry's sub-key, which must already exist: the
// configuration program writes the catalogue, this only updates it. An
// entry without a DosName has no sub-key of its own to write to.
void writeNumber(const PluginEntry& entry, const char* name, int32_t value) {
    if (entry.DosName[0] == '\0') return;
    char path[sizeof catalogKeyPath + sizeof entry.DosName + 1];
    std::snprintf(path, sizeof path, "%s\\%.*s", catalogKeyPath, static_cast<int>(sizeof entry.DosName),
                  entry.DosName);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    const DWORD stored = static_cast<DWORD>(value);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    RegCloseKey(key);
}

}  // namespace

void storeDefaultMidiPort(const PluginEntry& entry, int32_t port) {
    writeNumber(entry, "defMidiPort", port);
    writable(entry).defMidiPort = port;
}

void storeDefaultMidiChannel(const PluginEntry& entry, int32_t channel) {
    writeNumber(entry, "defMidiChan", channel);
    writable(entry).defMidiChan = channel;
}

}  // namespace ambrelink
