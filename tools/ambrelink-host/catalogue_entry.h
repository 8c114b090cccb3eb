// The catalogue entry that makes a plug-in given by its path known to the
// adapter for one run: written the way the configuration wizard writes an
// entry, but in a catalogue of this run's own, never in the machine's.
// The adapter reads its catalogue from HKEY_LOCAL_MACHINE when it is
// loaded; while it loads, this process's HKEY_LOCAL_MACHINE is pointed at
// the run's own key (RegOverridePredefKey), a volatile key under
// HKEY_CURRENT_USER. However the run ends (a plug-in
// that aborts, faults or exits), nothing of it stays in the machine's
// catalogue to stand in for an entry of the user's, and no administrator
// rights are needed.
#pragma once

#include <windows.h>

#include <string>

namespace ambrelink_host {

class AdapterLibrary;

struct CatalogueEntry {
    std::string dosName;   // the sub-key name, at most 11 characters
    std::string fullName;  // display name
    std::string fullPath;  // absolute path of the plug-in library
    GUID clsidPlug{};
    GUID clsidProps{};
    bool instrument = false;  // catalogued as a soft synth: the filter answers ISynthDriver
};

class PrivateCatalogue {
public:
    PrivateCatalogue() = default;
    ~PrivateCatalogue() { remove(); }
    PrivateCatalogue(const PrivateCatalogue&) = delete;
    PrivateCatalogue& operator=(const PrivateCatalogue&) = delete;

    // Fills in dosName and the two class identifiers and writes the entry
    // into the run's own catalogue. On failure sets `error`.
    bool add(CatalogueEntry& entry, std::string& error);
    // Loads the adapter library while it sees this catalogue as the
    // machine's.
    bool loadAdapter(AdapterLibrary& library, const std::string& path, std::string& error);
    void remove();

private:
    HKEY root = nullptr;   // the run's key, which stands for HKEY_LOCAL_MACHINE
    std::string rootPath;  // under HKEY_CURRENT_USER
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
std::string guidText(const GUID& guid);

}  // namespace ambrelink_host
