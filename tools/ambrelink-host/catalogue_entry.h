// The catalogue entry that makes a plug-in known to the adapter: one sub-key
// under HKEY_LOCAL_MACHINE "Software\Corvantic\Ambrelink\Plug-Ins", written
// the way the configuration wizard writes it. The adapter reads the
// catalogue when it is loaded, so the entry must exist before that.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace ambrelink_host {

struct CatalogueEntry {
    std::string dosName;   // the sub-key name, at most 11 characters
    std::string fullName;  // display name
    std::string fullPath;  // absolute path of the plug-in library
    GUID clsidPlug{};
    GUID clsidProps{};
    bool instrument = false;  // catalogued as a soft synth: the filter answers ISynthDriver
};

// Writes one entry and removes it again (with the parent keys it had to
// create) when destroyed, so the machine's registry is left as it was.
class CatalogueRegistration {
public:
    CatalogueRegistration() = default;
    ~CatalogueRegistration() { remove(); }
    CatalogueRegistration(const CatalogueRegistration&) = delete;
    CatalogueRegistration& operator=(const CatalogueRegistration&) = delete;

    // Fills in dosName and the two class identifiers (fresh ones on Windows,
    // where other catalogue entries and other runs may exist) and writes the
    // entry. On failure sets `error`.
    bool add(CatalogueEntry& entry, std::string& error);
    void remove();

private:
    std::string entryKey;                  // empty when nothing was written
    std::vector<std::string> createdKeys;  // parents this run created, outermost first
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
std::string guidText(const GUID& guid);

}  // namespace ambrelink_host
