// Adding one plug-in to the catalogue: the checks that need no probe, the
// probe in a process of its own, and the entry written under the catalogue
// lock, with names no other entry has.
#include "plugin_adding.h"

#include <objbase.h>

#include "adapter_library.h"
#include "catalogue_names.h"
#include "plugin_paths.h"
#include "plugin_probe.h"
#include "vsthost/library_width.h"

namespace ambrelink_catalog {
namespace {

const CatalogueRecord* entryWithPath(const std::vector<CatalogueRecord>& records, const std::string& path) {
    for (const CatalogueRecord& record : records)
        if (samePluginPath(record.fullPath, path)) return &record;
    return nullptr;
}

// The bridge program of that width beside the probing program, where the
// setup program installs it with the adapter (Windows only: natively there
// is a bridge of the one width only).
bool bridgeBeside(const std::string& program, ambrelink::LibraryWidth width) {
#ifdef _WIN32
    const size_t slash = program.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    const char* name =
        width == ambrelink::LibraryWidth::Bits64 ? "ambrelink-bridge64.exe" : "ambrelink-bridge32.exe";
    return ambrelink_host::fileExists(folder + "\\" + name);
#else
    (void)program;
    (void)width;
    return false;
#endif
}

// A library of the other width is no bad plug-in: the probe cannot load
// it, a process of the other width can. With the bridge of its width beside
// the probe it is probed there, and the adapter runs it there too.
bool ofTheOtherWidth(const std::string& path, const std::string& program, int pluginBits, std::string& message) {
    using ambrelink::LibraryWidth;
    const LibraryWidth width = ambrelink::readLibraryWidth(path.c_str());
    const LibraryWidth taken = pluginBits == 64 ? LibraryWidth::Bits64 : LibraryWidth::Bits32;
    if ((width != LibraryWidth::Bits32 && width != LibraryWidth::Bits64) || width == taken) return false;
    if (bridgeBeside(program, width)) return false;
    const char* bits = width == LibraryWidth::Bits32 ? "32-bit" : "64-bit";
    message = std::string(bits) + " plug-in: catalogue it with the " + bits + " ambrelink-catalog";
    return true;
}

void recordFacts(const ProbeResult& probe, std::optional<bool> asSoftSynth, bool bridged, CatalogueRecord& record) {
    const PluginFacts& facts = probe.facts;
    record.uniqueId = facts.uniqueId;
    record.numInputs = facts.numInputs;
    record.numOutputs = facts.numOutputs;
    record.numPrograms = facts.numPrograms;
    record.numParams = facts.numParams;
    record.progsChunks = facts.programChunks ? 1 : 0;
    record.isSynth = facts.instrument ? 1 : 0;
    record.wantEvents = facts.wantsEvents ? 1 : 0;
    record.cxEditor = facts.editorWidth;
    record.cyEditor = facts.editorHeight;
    record.registerAsSynth = asSoftSynth.value_or(facts.instrument) ? 1 : 0;
    record.bridge = bridged ? 1 : 0;
    record.width = facts.width;
    if (!probe.usable) {
        record.isBad = 1;
        record.registerAsPlug = 0;
        record.badReason = probe.reason;
    }
}

AddOutcome refused(std::string message) {
    AddOutcome outcome;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

AddOutcome addPlugin(const ToolContext& context, const std::string& givenPath, const std::string& name,
                     std::optional<bool> asSoftSynth, bool bridged) {
    if (!ambrelink_host::fileExists(givenPath)) return refused("plug-in not found: " + givenPath);
    const std::string path = cataloguePath(givenPath);
    if (path.size() > longestCatalogueText)
        return refused("the plug-in's path is longer than " + std::to_string(longestCatalogueText) +
                       " characters, more than the catalogue holds: " + path);
    AddOutcome outcome;
    if (ofTheOtherWidth(path, context.probeProgram, context.pluginBits, outcome.message)) {
        outcome.result = AddResult::OtherWidth;
        return outcome;
    }
    std::string error;
    if (!context.store.checkWritable(error)) return refused(error);
    std::vector<CatalogueRecord> records;
    if (!context.store.readAll(records, error)) return refused(error);
    if (const CatalogueRecord* existing = entryWithPath(records, path)) {
        outcome.result = AddResult::AlreadyPresent;
        outcome.record = *existing;
        return outcome;
    }

    // The probe may take its whole time limit: other programs may change
    // the catalogue meanwhile, so it is read again under the lock.
    ProbeResult probe = probePlugin(context.probeProgram, path, context.timeoutSeconds, context.cancel, bridged);
    if (probe.cancelled) {
        outcome.result = AddResult::Cancelled;
        outcome.message = probe.reason;
        return outcome;
    }
    CatalogueUpdate update;
    if (!update.held()) return refused(update.error);
    if (!context.store.readAll(records, error)) return refused(error);
    if (const CatalogueRecord* existing = entryWithPath(records, path)) {
        outcome.result = AddResult::AlreadyPresent;
        outcome.record = *existing;
        return outcome;
    }

    CatalogueRecord& record = outcome.record;
    record.fullPath = path;
    record.fullName = uniqueFullName(name.empty() ? fileStem(path) : name, records);
    record.dosName = uniqueDosName(record.fullName, records);
    if (record.dosName.empty() || FAILED(CoCreateGuid(&record.clsidPlug)) || FAILED(CoCreateGuid(&record.clsidProps)))
        return refused("cannot choose a key and class identifiers for " + path);
    recordFacts(probe, asSoftSynth, bridged, record);
    if (!context.store.add(record, error) || !context.store.flush(error)) return refused(error);
    outcome.result = probe.usable ? AddResult::Added : AddResult::AddedBad;
    outcome.message = probe.reason;
    return outcome;
}

EntryCondition entryCondition(const CatalogueRecord& record) {
    if (record.isBad) return EntryCondition::MarkedBad;
    // The adapter registers no entry without both of its identifiers.
    if (IsEqualGUID(record.clsidPlug, GUID_NULL) || IsEqualGUID(record.clsidProps, GUID_NULL))
        return EntryCondition::NoClassIdentifiers;
    if (!ambrelink_host::fileExists(record.fullPath)) return EntryCondition::FileMissing;
    return EntryCondition::Usable;
}

std::vector<CatalogueRecord> entriesWithMissingFiles(const std::vector<CatalogueRecord>& records) {
    std::vector<CatalogueRecord> missing;
    for (const CatalogueRecord& record : records)
        if (!ambrelink_host::fileExists(record.fullPath)) missing.push_back(record);
    return missing;
}

}  // namespace ambrelink_catalog
