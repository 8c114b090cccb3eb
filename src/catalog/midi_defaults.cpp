#include "catalog/midi_defaults.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

#include "catalog/catalog_keys.h"
#include "catalog/library_resources.h"

namespace ambrelink {
namespace {

// Filters and pages hold entries through read-only pointers; the entries
// themselves are plain records (the catalogue's, or a caller's), and this is
// the one place that changes them.
PluginEntry& writable(const PluginEntry& entry) { return const_cast<PluginEntry&>(entry); }

// Writes the value under the entry's sub-key, which must already exist: the
// configuration program writes the catalogue, this only updates it. An
// entry without a DosName has no sub-key of its own to write to. An entry
// of the other width's catalogue is written there.
void writeValue(const PluginEntry& entry, const char* name, DWORD type, const BYTE* data, DWORD bytes) {
    if (entry.DosName[0] == '\0') return;
    char path[sizeof catalogKeyPath + sizeof entry.DosName + 1];
    std::snprintf(path, sizeof path, "%s\\%.*s", catalogKeyPath, static_cast<int>(sizeof entry.DosName),
                  entry.DosName);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE | entry.catalogueView, &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, name, 0, type, data, bytes);
    RegCloseKey(key);
}

void writeNumber(const PluginEntry& entry, const char* name, int32_t value) {
    const DWORD stored = static_cast<DWORD>(value);
    writeValue(entry, name, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
}

void writeText(const PluginEntry& entry, const char* name, const char* text) {
    writeValue(entry, name, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
}

}  // namespace

void storeDefaultMidiPort(const PluginEntry& entry, int32_t port) {
    const MidiInputNames& devices = midiInputNames();
    const char* name = port >= 0 && static_cast<UINT>(port) < devices.count ? devices.names[port] : "";
    writeNumber(entry, "defMidiPort", port);
    writeText(entry, "defMidiPortName", name);
    PluginEntry& stored = writable(entry);
    stored.defMidiPort = port;
    std::snprintf(stored.defMidiPortName, sizeof stored.defMidiPortName, "%s", name);
}

int32_t chosenMidiPort(const PluginEntry& entry) {
    if (entry.defMidiPort < 0 || entry.defMidiPortName[0] == '\0') return entry.defMidiPort;
    // The devices as they are numbered now: the library's list of names is
    // read once, and devices may have come or gone since.
    const UINT count = midiInGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        MIDIINCAPSA caps;
        std::memset(&caps, 0, sizeof caps);
        if (midiInGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        const size_t length = strnlen(caps.szPname, sizeof caps.szPname);
        if (length == strnlen(entry.defMidiPortName, sizeof entry.defMidiPortName) &&
            std::memcmp(caps.szPname, entry.defMidiPortName, length) == 0)
            return static_cast<int32_t>(device);
    }
    return entry.defMidiPort;
}

void storeDefaultMidiChannel(const PluginEntry& entry, int32_t channel) {
    writeNumber(entry, "defMidiChan", channel);
    writable(entry).defMidiChan = channel;
}

}  // namespace ambrelink
