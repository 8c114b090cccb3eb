// Reads the catalogue the configuration wizard wrote into the registry. The
// keys are opened for reading only, so a user without administrator rights
// still gets the catalogue.
#include "catalog/catalog_keys.h"
#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#include "catalog/registry_views.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <initializer_list>
#include <new>

namespace ambrelink {

namespace {

// Sub-key names of this length or longer end the enumeration.
constexpr DWORD subKeyNameBytes = 64;
// Class identifiers are read as text into a buffer of this size.
constexpr DWORD classIdTextBytes = 64;

// Reads a string value into a field of `width` bytes, zero-terminated. A value
// longer than the field is cut to fit; a missing or unreadable value leaves
// the field as it was (empty in a fresh entry).
void readString(HKEY key, const char* name, char* field, DWORD width) {
    DWORD bytes = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return;
    // One byte more than the value, so a value stored without its own
    // terminator still ends inside the buffer.
    char* buffer = new (std::nothrow) char[bytes + 1];
    if (!buffer) return;
    DWORD read = bytes;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &read) == ERROR_SUCCESS) {
        buffer[read <= bytes ? read : bytes] = '\0';
        std::size_t length = std::strlen(buffer);
        if (length > width - 1) length = width - 1;
        std::memcpy(field, buffer, length);
        field[length] = '\0';
    }
    delete[] buffer;
}

// Reads a class identifier stored in its brace-enclosed text form. A value
// that is missing or does not parse leaves the identifier all-zero.
void readClassId(HKEY key, const char* name, GUID& field) {
    char text[classIdTextBytes] = {};
    readString(key, name, text, classIdTextBytes);
    WCHAR wide[classIdTextBytes] = {};
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, wide, classIdTextBytes) == 0) return;
    GUID parsed{};
    if (FAILED(CLSIDFromString(wide, &parsed))) return;
    field = parsed;
}

// Reads a 32-bit number; the stored registry type is not checked. A missing
// value, or one that does not fit in 32 bits, leaves the field zero.
void readNumber(HKEY key, const char* name, int32_t& field) {
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes) == ERROR_SUCCESS)
        field = static_cast<int32_t>(value);
}

void readEntry(HKEY key, PluginEntry& entry) {
    readClassId(key, "clsidPlug", entry.clsidPlug);
    readClassId(key, "clsidProps", entry.clsidProps);
    readString(key, "FullName", entry.FullName, sizeof entry.FullName);
    readString(key, "FullPath", entry.FullPath, sizeof entry.FullPath);
    readString(key, "DosName", entry.DosName, sizeof entry.DosName);
    readNumber(key, "uniqueId", entry.uniqueId);
    readNumber(key, "isVst", entry.isVst);
    readNumber(key, "isSynth", entry.isSynth);
    readNumber(key, "isBad", entry.isBad);
    readNumber(key, "wantEvents", entry.wantEvents);
    readNumber(key, "numInputs", entry.numInputs);
    readNumber(key, "numOutputs", entry.numOutputs);
    readNumber(key, "numPrograms", entry.numPrograms);
    readNumber(key, "numParams", entry.numParams);
    readNumber(key, "progsChunks", entry.progsChunks);
    readNumber(key, "registerAsPlug", entry.registerAsPlug);
    readNumber(key, "registerAsSynth", entry.registerAsSynth);
    readNumber(key, "cxEditor", entry.cxEditor);
    readNumber(key, "cyEditor", entry.cyEditor);
    readNumber(key, "defMidiPort", entry.defMidiPort);
    readString(key, "defMidiPortName", entry.defMidiPortName, sizeof entry.defMidiPortName);
    readNumber(key, "defMidiChan", entry.defMidiChan);
    readNumber(key, "extMidiMode", entry.extMidiMode);
    readNumber(key, "bridge", entry.bridge);
    readNumber(key, "forceStereo", entry.forceStereo);
    readNumber(key, "addVstPrefix", entry.addVstPrefix);
}

// Whether an entry already in the list answers for either of the entry's
// classes.
bool classesTaken(const PluginEntry& entry) {
    for (const PluginEntry& listed : pluginCatalog)
        for (const GUID* taken : {&listed.clsidPlug, &listed.clsidProps})
            if (!IsEqualGUID(*taken, GUID_NULL) &&
                (IsEqualGUID(*taken, entry.clsidPlug) || IsEqualGUID(*taken, entry.clsidProps)))
                return true;
    return false;
}

// Appends the entries of one view's catalogue. Those of the other view are
// taken only where their classes are not already the library's own
// entries': a class answers for one entry.
void readCatalogue(REGSAM view) {
    HKEY pluginsKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, catalogKeyPath, 0, KEY_READ | view, &pluginsKey) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        char name[subKeyNameBytes];
        DWORD nameChars = subKeyNameBytes;
        if (RegEnumKeyExA(pluginsKey, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY entryKey = nullptr;
        if (RegOpenKeyExA(pluginsKey, name, 0, KEY_READ | view, &entryKey) != ERROR_SUCCESS) continue;
        PluginEntry entry;
        std::memset(&entry, 0, sizeof entry);
        readEntry(entryKey, entry);
        RegCloseKey(entryKey);
        entry.catalogueView = view;
        if (entry.isBad != 0) continue;
        if (view != 0 && classesTaken(entry)) continue;
        if (!pluginCatalog.append(entry)) break;  // out of memory: keep what was read
    }
    RegCloseKey(pluginsKey);
}

}  // namespace

void loadCatalog() {
    if (liveObjectCount > 0)
        pluginCatalog.setAside();
    else
        clearCatalog();
    readCatalogue(0);
    // On 64-bit Windows the hosts' soft-synth list is one for both widths:
    // each library also serves the other width's entries, so that every
    // instrument listed there can be made by hosts of either width.
    if (const REGSAM other = otherRegistryView()) readCatalogue(other);
}

}  // namespace ambrelink
