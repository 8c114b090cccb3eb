// Adding plug-ins to the catalogue, as both configuration programs do it
// (ambrelink-catalog's add and scan, and the configuration window): the
// checks that need no probe, the probe in a process of its own, and the
// entry written under the catalogue lock.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "catalogue_store.h"

namespace ambrelink_catalog {

// What adding a plug-in works with: the catalogue, the probe and the adapter.
struct ToolContext {
    std::string probeProgram;  // the program that probes plug-ins (this one)
    std::string libraryPath;   // the adapter library to register
    int timeoutSeconds = 30;
    CatalogueStore store;
    const std::atomic<bool>* cancel = nullptr;  // set: a running probe stops, and nothing is added
    // The width of the plug-ins this catalogue and probe take: this
    // program's own, or the other one's when probeProgram is of that width.
    int pluginBits = sizeof(void*) == 8 ? 64 : 32;
};

// Adding one plug-in, the part of `add` that `scan` repeats: the entry is
// written, and registration is left to the caller.
enum class AddResult {
    Added,           // usable, written
    AddedBad,        // written with isBad set and the reason
    AlreadyPresent,  // an entry with this path exists; nothing written
    OtherWidth,      // built for the other width: for that width's tool; nothing written
    Refused,         // not written: `message` says why
    Cancelled,       // the probe was stopped by `cancel`; nothing written
};
struct AddOutcome {
    AddResult result = AddResult::Refused;
    CatalogueRecord record;  // what was written (or the entry already there)
    std::string message;     // the reason for AddedBad, OtherWidth and Refused
};
AddOutcome addPlugin(const ToolContext& context, const std::string& path, const std::string& name,
                     std::optional<bool> asSoftSynth, bool bridged = false);

// What `list` says of an entry besides the adapter's own isBad: an entry
// the adapter cannot register, or whose plug-in file is gone.
enum class EntryCondition { Usable, MarkedBad, NoClassIdentifiers, FileMissing };
EntryCondition entryCondition(const CatalogueRecord& record);

// The catalogue's entries whose plug-in file is gone.
std::vector<CatalogueRecord> entriesWithMissingFiles(const std::vector<CatalogueRecord>& records);

}  // namespace ambrelink_catalog
