#include "catalog_commands.h"

#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "adapter_library.h"
#include "adapter_registration.h"
#include "com_text.h"
#include "catalogue_names.h"
#include "plugin_files.h"
#include "plugin_paths.h"

namespace ambrelink_catalog {
namespace {

int fail(const std::string& message) {
    std::fflush(stdout);  // keep the order of both streams when they share a pipe
    std::fprintf(stderr, "ambrelink-catalog: %s\n", message.c_str());
    return 1;
}

std::string kindOf(const CatalogueRecord& record) { return record.registerAsSynth ? "soft synth" : "effect"; }

void reportMessages(const RegistrationRun& run) {
    for (const auto& message : run.messages)
        std::printf("the adapter reported: [%s] %s\n", message.caption.c_str(), message.text.c_str());
}

// Registers the catalogue and checks that each usable entry marked for it
// now has its class, served by the library just registered (classes an
// earlier registration left may name another); the exit status.
int registerCatalogue(const ToolContext& context) {
    std::printf("registering the catalogue with %s\n", context.libraryPath.c_str());
    std::fflush(stdout);
    // The adapter registers the catalogue as it finds it: no other program
    // may change it meanwhile.
    CatalogueUpdate update;
    if (!update.held()) return fail(update.error);
    RegistrationRun run = runRegistration(context.libraryPath, RegistrationStep::Register);
    reportMessages(run);
    std::string error;
    if (!context.store.flush(error)) return fail(error);
    if (!run.ran) return fail(run.error);
    std::vector<CatalogueRecord> records;
    if (!context.store.readAll(records, error)) return fail(error);
    int registered = 0;
    std::vector<std::string> missing, unregistrable;
    for (const CatalogueRecord& record : records) {
        if (record.isBad || !record.registerAsPlug) continue;
        const std::string server = context.store.classServer(record.clsidPlug);
        if (entryCondition(record) == EntryCondition::NoClassIdentifiers)
            unregistrable.push_back(record.fullName);
        else if (!server.empty() && (run.modulePath.empty() || samePluginPath(server, run.modulePath)))
            ++registered;
        else
            missing.push_back(record.fullName);
    }
    std::printf("registered %d plug-in%s\n", registered, registered == 1 ? "" : "s");
    auto listed = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    if (!missing.empty())
        return fail("registration left out " + listed(missing) +
                    " (registering needs administrator rights on Windows; see the adapter's messages above)");
    if (!unregistrable.empty())
        return fail("registration left out " + listed(unregistrable) +
                    " (its clsidPlug or clsidProps is missing or no class identifier: remove it and add it again)");
    // The classes are there, but the adapter says something else failed
    // (a filter or soft-synth registration).
    if (FAILED(run.result))
        return fail("the adapter's registration failed (" + ambrelink_host::resultText(run.result) + ")");
    return 0;
}

int unregisterCatalogue(const ToolContext& context) {
    std::printf("unregistering the catalogue with %s\n", context.libraryPath.c_str());
    std::fflush(stdout);
    CatalogueUpdate update;
    if (!update.held()) return fail(update.error);
    RegistrationRun run = runRegistration(context.libraryPath, RegistrationStep::Unregister);
    reportMessages(run);
    std::string error;
    if (!context.store.flush(error)) return fail(error);
    if (!run.ran) return fail(run.error);
    return 0;
}

// Prints rows under a header, each column as wide as its widest cell.
void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column) {
            if (widths.size() <= column) widths.push_back(0);
            widths[column] = std::max(widths[column], row[column].size());
        }
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) line += std::string(widths[column] - row[column].size() + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

std::string describeAdded(const AddOutcome& outcome) {
    switch (outcome.result) {
    case AddResult::Added: return "added as \"" + outcome.record.fullName + "\" (" + kindOf(outcome.record) + ")";
    case AddResult::AddedBad: return "bad: " + outcome.message;
    case AddResult::AlreadyPresent: return "already present as \"" + outcome.record.fullName + "\"";
    case AddResult::OtherWidth: return outcome.message;
    case AddResult::Refused: return "not added: " + outcome.message;
    case AddResult::Cancelled: return "not added: " + outcome.message;
    }
    return {};
}

int addCommand(const CatalogOptions& options, const ToolContext& context) {
    if (options.registerAfterwards && !ambrelink_host::fileExists(context.libraryPath))
        return fail("adapter library not found: " + context.libraryPath + " (give it with --library)");
    std::printf("probing %s\n", options.operands[0].c_str());
    std::fflush(stdout);
    AddOutcome outcome = addPlugin(context, options.operands[0], options.name, options.asSoftSynth, options.bridge);
    switch (outcome.result) {
    case AddResult::Refused:
    case AddResult::OtherWidth:
    case AddResult::Cancelled: return fail(outcome.message);
    case AddResult::AlreadyPresent:
        std::printf("%s is already in the catalogue as \"%s\" (%s)\n", outcome.record.fullPath.c_str(),
                    outcome.record.fullName.c_str(), outcome.record.dosName.c_str());
        return 0;
    case AddResult::AddedBad:
        return fail(outcome.record.fullPath + " is not usable: " + outcome.message +
                    "; it is in the catalogue as bad (" + outcome.record.dosName + ")");
    case AddResult::Added: break;
    }
    const CatalogueRecord& record = outcome.record;
    std::printf("added \"%s\" as %s, %s, filter %s\n", record.fullName.c_str(), record.dosName.c_str(),
                kindOf(record).c_str(), classIdText(record.clsidPlug).c_str());
    std::printf("  unique id %d, %d in, %d out, %d programs, %d parameters%s%s\n", record.uniqueId, record.numInputs,
                record.numOutputs, record.numPrograms, record.numParams, record.progsChunks ? ", chunks" : "",
                record.isSynth ? ", instrument" : "");
    if (record.width) {
        const bool ownWidth = record.width == static_cast<int32_t>(8 * sizeof(void*));
        std::printf("  %d-bit%s\n", record.width,
                    !ownWidth ? ", runs in the bridge of its width" : record.bridge ? ", runs in a bridge" : "");
    }
    if (!options.registerAfterwards) {
        std::printf("not registered yet: run 'ambrelink-catalog register'\n");
        return 0;
    }
    return registerCatalogue(context);
}

// Names the entries whose plug-in file is gone, and how to drop them.
void offerToDropMissing(const ToolContext& context) {
    std::vector<CatalogueRecord> records;
    std::string error;
    if (!context.store.readAll(records, error)) return;
    const std::vector<CatalogueRecord> missing = entriesWithMissingFiles(records);
    if (missing.empty()) return;
    std::printf("\n%zu catalogued plug-in%s no longer there:\n", missing.size(), missing.size() == 1 ? " is" : "s are");
    for (const CatalogueRecord& record : missing)
        std::printf("  %s (%s)\n", record.fullName.c_str(), record.fullPath.c_str());
    std::printf("run 'ambrelink-catalog remove --missing' to drop %s\n", missing.size() == 1 ? "it" : "them");
}

int scanCommand(const CatalogOptions& options, const ToolContext& context) {
    if (options.registerAfterwards && !ambrelink_host::fileExists(context.libraryPath))
        return fail("adapter library not found: " + context.libraryPath + " (give it with --library)");
    // A user who may not write the catalogue hears so once, not per plug-in.
    std::string error;
    if (!context.store.checkWritable(error)) return fail(error);
    std::vector<std::string> folders = options.operands.empty() ? usualPluginFolders() : options.operands;
    if (folders.empty()) return fail("none of the usual VST folders exists here; name the folders to scan");
    FoundPluginFiles found;
    bool missingFolder = false;
    for (const std::string& folder : folders) {
        const size_t before = found.files.size() + found.unholdable.size();
        if (!findPluginFiles(folder, found, error)) {
            std::fprintf(stderr, "ambrelink-catalog: %s\n", error.c_str());
            missingFolder = true;
            continue;
        }
        const size_t here = found.files.size() + found.unholdable.size() - before;
        std::printf("scanning %s: %zu plug-in file%s\n", folder.c_str(), here, here == 1 ? "" : "s");
    }
    std::fflush(stdout);

    std::vector<std::vector<std::string>> summary = {{"plug-in", "result"}};
    int added = 0, present = 0, bad = 0, otherWidth = 0, refused = 0;
    const size_t total = found.files.size() + found.unholdable.size();
    for (size_t i = 0; i < found.files.size(); ++i) {
        const std::string& file = found.files[i];
        // The progress line first: a probe may take up to the time limit.
        std::printf("[%zu/%zu] %s: ", i + 1, total, file.c_str());
        std::fflush(stdout);
        AddOutcome outcome = addPlugin(context, file, "", std::nullopt);
        std::printf("%s\n", describeAdded(outcome).c_str());
        std::fflush(stdout);
        summary.push_back({file, describeAdded(outcome)});
        switch (outcome.result) {
        case AddResult::Added: ++added; break;
        case AddResult::AddedBad: ++bad; break;
        case AddResult::AlreadyPresent: ++present; break;
        case AddResult::OtherWidth: ++otherWidth; break;
        case AddResult::Refused:
        case AddResult::Cancelled: ++refused; break;
        }
    }
    for (size_t i = 0; i < found.unholdable.size(); ++i) {
        const std::string result = "not added: " + unholdablePathMessage(found.unholdable[i]);
        std::printf("[%zu/%zu] %s: %s\n", found.files.size() + i + 1, total, found.unholdable[i].c_str(), result.c_str());
        summary.push_back({found.unholdable[i], result});
        ++refused;
    }
    std::printf("\n");
    printTable(summary);
    std::printf("%zu found: %d added, %d already present, %d bad, %d of the other width, %d not added\n", total, added,
                present, bad, otherWidth, refused);
    offerToDropMissing(context);
    int status = missingFolder || refused ? 1 : 0;
    if (options.registerAfterwards && added > 0) {
        std::printf("\n");
        status = std::max(status, registerCatalogue(context));
    }
    return status;
}

std::string stateOf(const CatalogueRecord& record) {
    switch (entryCondition(record)) {
    case EntryCondition::MarkedBad: return "bad: " + (record.badReason.empty() ? std::string("?") : record.badReason);
    case EntryCondition::NoClassIdentifiers: return "bad: its clsidPlug or clsidProps is missing or no class identifier";
    case EntryCondition::FileMissing: return "missing: the plug-in file is gone";
    case EntryCondition::Usable: break;
    }
    return "ok";
}

int listCommand(const ToolContext& context) {
    std::vector<CatalogueRecord> records;
    std::string error;
    if (!context.store.readAll(records, error)) return fail(error);
    if (records.empty()) {
        std::printf("the catalogue is empty\n");
        return 0;
    }
    std::vector<std::vector<std::string>> rows = {{"name", "key", "kind", "state", "registered", "filter class", "path"}};
    for (const CatalogueRecord& record : records) {
        const EntryCondition condition = entryCondition(record);
        const bool registrable = condition != EntryCondition::MarkedBad && condition != EntryCondition::NoClassIdentifiers;
        std::string registered = !registrable ? "-" : context.store.classRegistered(record.clsidPlug) ? "yes" : "no";
        rows.push_back({record.fullName, record.dosName, kindOf(record), stateOf(record), registered,
                        classIdText(record.clsidPlug), record.fullPath});
    }
    printTable(rows);
    return 0;
}

// The entries `remove` was asked for; empty, with the exit status in
// `status`, when there are none to remove.
std::vector<CatalogueRecord> entriesToRemove(const CatalogOptions& options, const std::vector<CatalogueRecord>& records,
                                             int& status) {
    status = 0;
    if (options.removeMissing) {
        std::vector<CatalogueRecord> missing = entriesWithMissingFiles(records);
        if (missing.empty()) std::printf("every catalogued plug-in's file is there: nothing to remove\n");
        return missing;
    }
    const std::string& wanted = options.operands[0];
    GUID id{};
    const bool byClass = parseClassId(wanted, id);
    std::vector<CatalogueRecord> matches;
    for (const CatalogueRecord& record : records)
        if ((byClass && IsEqualGUID(record.clsidPlug, id)) ||
            (!byClass && (sameName(record.fullName, wanted) || sameName(record.dosName, wanted))))
            matches.push_back(record);
    if (matches.empty()) status = fail("no catalogue entry is called " + wanted + " (see 'ambrelink-catalog list')");
    if (matches.size() > 1) {
        std::string keys;
        for (const CatalogueRecord& match : matches) keys += (keys.empty() ? "" : ", ") + match.dosName;
        status = fail(wanted + " names several entries (" + keys + "); give the key instead");
        matches.clear();
    }
    return matches;
}

// On 64-bit Windows the other width's adapter registers this catalogue's
// instruments in its own view, served by itself, and no longer knows them
// once their entries are gone: their classes there go with them, unless an
// entry of the other catalogue has the class.
void removeOtherWidthClasses(const ToolContext& context, const std::vector<CatalogueRecord>& removed) {
    CatalogueStore other;
    if (!context.store.otherWidth(other)) return;
    std::vector<CatalogueRecord> otherRecords;
    std::string error;
    if (!other.readAll(otherRecords, error)) return;
    const size_t slash = context.libraryPath.find_last_of("\\/");
    const std::string libraryName = slash == std::string::npos ? context.libraryPath : context.libraryPath.substr(slash + 1);
    for (const CatalogueRecord& record : removed)
        for (const GUID* id : {&record.clsidPlug, &record.clsidProps}) {
            const bool kept = std::any_of(otherRecords.begin(), otherRecords.end(), [&](const CatalogueRecord& r) {
                return IsEqualGUID(r.clsidPlug, *id) || IsEqualGUID(r.clsidProps, *id);
            });
            if (!kept && !IsEqualGUID(*id, GUID_NULL)) other.removeClassServedBy(*id, libraryName);
        }
}

int removeCommand(const CatalogOptions& options, const ToolContext& context) {
    // Unregistering, removing and registering again is one change: no other
    // program comes between.
    CatalogueUpdate update;
    if (!update.held()) return fail(update.error);
    std::vector<CatalogueRecord> records;
    std::string error;
    if (!context.store.readAll(records, error)) return fail(error);
    int status = 0;
    const std::vector<CatalogueRecord> doomed = entriesToRemove(options, records, status);
    if (doomed.empty()) return status;
    if (!context.store.checkWritable(error)) return fail(error);
    // Bad entries are not in the adapter's catalogue: nothing to unregister.
    const bool known = std::any_of(doomed.begin(), doomed.end(), [](const auto& r) { return !r.isBad; });
    if (known && !ambrelink_host::fileExists(context.libraryPath))
        return fail("adapter library not found: " + context.libraryPath + " (give it with --library)");
    // The adapter unregisters its whole catalogue; the others are registered
    // again once the entries are gone.
    if (known && unregisterCatalogue(context) != 0) return 1;
    for (const CatalogueRecord& record : doomed) {
        if (!context.store.remove(record.dosName, error)) return fail(error);
        context.store.removeSoftSynthOffer(record.clsidPlug);
        std::printf("removed \"%s\" (%s)\n", record.fullName.c_str(), record.dosName.c_str());
    }
    removeOtherWidthClasses(context, doomed);
    if (!context.store.flush(error)) return fail(error);
    if (!known) return 0;
    const bool othersLeft = std::any_of(records.begin(), records.end(), [&](const auto& r) {
        return !r.isBad && std::none_of(doomed.begin(), doomed.end(), [&](const auto& d) { return d.dosName == r.dosName; });
    });
    return othersLeft ? registerCatalogue(context) : 0;
}

}  // namespace

int runCommand(const CatalogOptions& options, ToolContext& context) {
    context.timeoutSeconds = options.timeoutSeconds;
    context.libraryPath = options.libraryPath.empty() ? ambrelink_host::defaultAdapterLibraryPath()
                                                      : ambrelink_host::absolutePath(options.libraryPath);
    switch (options.command) {
    case Command::Add: return addCommand(options, context);
    case Command::Scan: return scanCommand(options, context);
    case Command::List: return listCommand(context);
    case Command::Remove: return removeCommand(options, context);
    case Command::Register: return registerCatalogue(context);
    case Command::Unregister: return unregisterCatalogue(context);
    case Command::Probe: break;  // the probing process's own: see main
    }
    return 2;
}

}  // namespace ambrelink_catalog
