// The catalogue in the registry, as the configuration program reads and
// writes it: HKEY_LOCAL_MACHINE "Software\Corvantic\Ambrelink\Plug-Ins",
// one sub-key per plug-in named by its DosName. Every registry access of
// this program is here, so that a build for another registry view changes
// one place.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ambrelink_catalog {

// One catalogue entry with every value the adapter reads, and the reason a
// bad entry was refused (a value of this program's own; the adapter ignores
// it).
struct CatalogueRecord {
    std::string dosName;  // the sub-key name, at most 11 characters
    std::string fullName;
    std::string fullPath;
    GUID clsidPlug{};
    GUID clsidProps{};
    int32_t uniqueId = 0;
    int32_t isVst = 1;
    int32_t isSynth = 0;
    int32_t isBad = 0;
    int32_t wantEvents = 0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    int32_t progsChunks = 0;
    int32_t registerAsPlug = 1;
    int32_t registerAsSynth = 0;
    int32_t cxEditor = 0;
    int32_t cyEditor = 0;
    int32_t defMidiPort = -1;  // no MIDI input device
    int32_t defMidiChan = 0;
    int32_t extMidiMode = 0;
    int32_t forceStereo = 0;
    int32_t addVstPrefix = 1;
    int32_t bridge = 0;  // 1: in a bridge process even at the adapter's width
    int32_t width = 0;  // 32 or 64, the library's; this program's own record (the adapter reads the file)
    std::string badReason;
};

inline constexpr std::size_t longestDosName = 11;
inline constexpr std::size_t longestCatalogueText = 259;  // FullName and FullPath

class CatalogueStore {
public:
    CatalogueStore() = default;
    // The catalogue of one registry view: on 64-bit Windows KEY_WOW64_32KEY
    // or KEY_WOW64_64KEY, so that one program can keep the catalogues of
    // both widths; 0 is the program's own view.
    explicit CatalogueStore(REGSAM view) : view(view) {}

    // Every entry, bad ones too, in the registry's order. A missing
    // catalogue is an empty one; false with `error` if it cannot be read.
    bool readAll(std::vector<CatalogueRecord>& records, std::string& error) const;

    // Whether this user may change the machine-wide catalogue and the
    // changes can be saved; if not, `error` says why (administrator rights
    // are needed, say), and `denied`, when given, whether it was for want of
    // those rights. Makes the catalogue key when there is none.
    bool checkWritable(std::string& error, bool* denied = nullptr) const;

    // Writes a new entry under its DosName, which no entry may have yet. If
    // any value cannot be written the entry is removed again: nothing is
    // left half-written.
    bool add(const CatalogueRecord& record, std::string& error) const;

    // Deletes the entry with this DosName.
    bool remove(const std::string& dosName, std::string& error) const;

    // Changes one value of the entry with this DosName, which must exist.
    bool setText(const std::string& dosName, const char* valueName, const std::string& text, std::string& error) const;
    bool setNumber(const std::string& dosName, const char* valueName, int32_t number, std::string& error) const;

    // Whether HKEY_CLASSES_ROOT holds the class with an in-process server.
    bool classRegistered(const GUID& clsid) const;
    // The in-process server the class names; empty when it has none.
    std::string classServer(const GUID& clsid) const;

    // Takes back an entry's offer to hosts as a soft synth (the adapter's
    // unregistration leaves it).
    void removeSoftSynthOffer(const GUID& clsidPlug) const;
    // The catalogue of the other width's registry view, on 64-bit Windows;
    // false where the system has one view.
    bool otherWidth(CatalogueStore& other) const;
    // Removes the class from this view's registry when its in-process
    // server is a library with this file name (the adapter's, of this
    // view's width): the other width's adapter registers the instruments of
    // this program's catalogue there too.
    void removeClassServedBy(const GUID& clsid, const std::string& libraryFileName) const;

    // Makes what was written last until the next program runs (natively,
    // the registry file; on Windows the registry itself); false with
    // `error` when it cannot be saved.
    bool flush(std::string& error) const;

private:
    LSTATUS openKey(HKEY root, const std::string& path, REGSAM access, HKEY& key) const;
    LSTATUS deleteTree(HKEY parent, const std::string& name) const;
    bool changeEntry(const std::string& dosName, const char* valueName, std::string& error,
                     const std::function<LSTATUS(HKEY)>& write) const;

    REGSAM view = 0;
};

// Holds every other copy of this program off the catalogue while it lives,
// so that reading the catalogue, deciding on a change and writing it is one
// step: two programs adding at once both get their entries, each under a
// name of its own. Natively it locks the registry file (and brings this
// process's view of it up to date); on Windows it takes a named mutex.
// Nests within one thread.
class CatalogueUpdate {
public:
    CatalogueUpdate();
    ~CatalogueUpdate();
    CatalogueUpdate(const CatalogueUpdate&) = delete;
    CatalogueUpdate& operator=(const CatalogueUpdate&) = delete;
    // False, with `error`, when the catalogue could not be locked.
    bool held() const { return error.empty(); }
    std::string error;

private:
    void* mutex = nullptr;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false if `text` is not one.
std::string classIdText(const GUID& id);
bool parseClassId(const std::string& text, GUID& id);

}  // namespace ambrelink_catalog
