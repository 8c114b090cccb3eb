#include "catalog_commands.h"

#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "adapter_library.h"
#include "adapter_registration.h"
#include "plugin_files.h"
#include "plugin_probe.h"

namespace ambrelink_catalog {
namespace {

int fail(const std::string& message) {
    std::fflush(stdout);  // keep the order of both streams when they share a pipe
    std::fprintf(stderr, "ambrelink-catalog: %s\n", message.c_str());
    return 1;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool samePath(const std::string& a, const std::string& b) {
#ifdef _WIN32
    return lowered(a) == lowered(b);
#else
    return a == b;
#endif
}

bool sameName(const std::string& a, const std::string& b) { return lowered(a) == lowered(b); }

// The file's name up to its first ".", as the adapter names a plug-in.
std::string fileStem(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A display name no other entry has: "Name", then "Name (2)", ...
std::string uniqueFullName(std::string wanted, const std::vector<CatalogueRecord>& records) {
    if (wanted.size() > longestCatalogueText - 5) wanted.resize(longestCatalogueText - 5);
    auto taken = [&](const std::string& name) {
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return sameName(r.fullName, name); });
    };
    std::string name = wanted;
    for (int number = 2; taken(name) && number < 1000; ++number) name = wanted + " (" + std::to_string(number) + ")";
    return name;
}

// A sub-key name of at most 11 letters and digits that no entry has:
// up to 8 from the name, then a number if needed.
std::string uniqueDosName(const std::string& fullName, const std::vector<CatalogueRecord>& records) {
    std::string base;
    for (char c : fullName)
        if (std::isalnum(static_cast<unsigned char>(c)) && base.size() < 8) base.push_back(c);
    if (base.empty()) base = "Plugin";
    auto taken = [&](const std::string& name) {
        return std::any_of(records.begin(), records.end(), [&](const auto& r) { return sameName(r.dosName, name); });
    };
    if (!taken(base)) return base;
    for (int number = 2; number < 1000; ++number) {
        std::string candidate = base + std::to_string(number);
        if (!taken(candidate)) return candidate;
    }
    return {};
}

const CatalogueRecord* entryWithPath(const std::vector<CatalogueRecord>& records, const std::string& path) {
    for (const CatalogueRecord& record : records)
        if (samePath(record.fullPath, path)) return &record;
    return nullptr;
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
    RegistrationRun run = runRegistration(context.libraryPath, RegistrationStep::Register);
    reportMessages(run);
    std::string error;
    if (!context.store.flush(error)) return fail(error);
    if (!run.ran) return fail(run.error);
    std::vector<CatalogueRecord> records;
    if (!context.store.readAll(records, error)) return fail(error);
    int registered = 0;
    std::vector<std::string> missing;
    for (const CatalogueRecord& record : records) {
        if (record.isBad || !record.registerAsPlug) continue;
        const std::string server = context.store.classServer(record.clsidPlug);
        if (!server.empty() && (run.modulePath.empty() || samePath(server, run.modulePath)))
            ++registered;
        else
            missing.push_back(record.fullName);
    }
    std::printf("registered %d plug-in%s\n", registered, registered == 1 ? "" : "s");
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        return fail("registration left out " + names +
                    " (registering needs administrator rights on Windows; see the adapter's messages above)");
    }
    return 0;
}

int unregisterCatalogue(const ToolContext& context) {
    std::printf("unregistering the catalogue with %s\n", context.libraryPath.c_str());
    std::fflush(stdout);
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
    case AddResult::Refused: return "not added: " + outcome.message;
    }
    return {};
}

int addCommand(const CatalogOptions& options, const ToolContext& context) {
    if (options.registerAfterwards && !ambrelink_host::fileExists(context.libraryPath))
        return fail("adapter library not found: " + context.libraryPath + " (give it with --library)");
    std::printf("probing %s\n", options.operands[0].c_str());
    std::fflush(stdout);
    AddOutcome outcome = addPlugin(context, options.operands[0], options.name, options.asSoftSynth);
    switch (outcome.result) {
    case AddResult::Refused: return fail(outcome.message);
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
    if (!options.registerAfterwards) {
        std::printf("not registered yet: run 'ambrelink-catalog register'\n");
        return 0;
    }
    return registerCatalogue(context);
}

int scanCommand(const CatalogOptions& options, const ToolContext& context) {
    if (options.registerAfterwards && !ambrelink_host::fileExists(context.libraryPath))
        return fail("adapter library not found: " + context.libraryPath + " (give it with --library)");
    // A user who may not write the catalogue hears so once, not per plug-in.
    std::string error;
    if (!context.store.checkWritable(error)) return fail(error);
    std::vector<std::string> folders = options.operands.empty() ? usualPluginFolders() : options.operands;
    if (folders.empty()) return fail("none of the usual VST folders exists here; name the folders to scan");
    std::vector<std::string> files;
    bool missingFolder = false;
    for (const std::string& folder : folders) {
        size_t before = files.size();
        if (!findPluginFiles(folder, files, error)) {
            std::fprintf(stderr, "ambrelink-catalog: %s\n", error.c_str());
            missingFolder = true;
            continue;
        }
        std::printf("scanning %s: %zu plug-in file%s\n", folder.c_str(), files.size() - before,
                    files.size() - before == 1 ? "" : "s");
    }
    std::fflush(stdout);

    std::vector<std::vector<std::string>> summary = {{"plug-in", "result"}};
    int added = 0, present = 0, bad = 0, refused = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        // The progress line first: a probe may take up to the time limit.
        std::printf("[%zu/%zu] %s: ", i + 1, files.size(), files[i].c_str());
        std::fflush(stdout);
        AddOutcome outcome = addPlugin(context, files[i], "", std::nullopt);
        std::printf("%s\n", describeAdded(outcome).c_str());
        std::fflush(stdout);
        summary.push_back({files[i], describeAdded(outcome)});
        switch (outcome.result) {
        case AddResult::Added: ++added; break;
        case AddResult::AddedBad: ++bad; break;
        case AddResult::AlreadyPresent: ++present; break;
        case AddResult::Refused: ++refused; break;
        }
    }
    std::printf("\n");
    printTable(summary);
    std::printf("%zu found: %d added, %d already present, %d bad, %d not added\n", files.size(), added, present, bad,
                refused);
    int status = missingFolder || refused ? 1 : 0;
    if (options.registerAfterwards && added > 0) {
        std::printf("\n");
        status = std::max(status, registerCatalogue(context));
    }
    return status;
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
        std::string state = record.isBad ? "bad: " + (record.badReason.empty() ? std::string("?") : record.badReason)
                                         : std::string("ok");
        std::string registered = record.isBad ? "-" : context.store.classRegistered(record.clsidPlug) ? "yes" : "no";
        rows.push_back({record.fullName, record.dosName, kindOf(record), state, registered, classIdText(record.clsidPlug),
                        record.fullPath});
    }
    printTable(rows);
    return 0;
}

int removeCommand(const CatalogOptions& options, const ToolContext& context) {
    std::vector<CatalogueRecord> records;
    std::string error;
    if (!context.store.readAll(records, error)) return fail(error);
    const std::string& wanted = options.operands[0];
    GUID id{};
    const bool byClass = parseClassId(wanted, id);
    std::vector<const CatalogueRecord*> matches;
    for (const CatalogueRecord& record : records)
        if ((byClass && IsEqualGUID(record.clsidPlug, id)) || (!byClass && (sameName(record.fullName, wanted) ||
                                                                             sameName(record.dosName, wanted))))
            matches.push_back(&record);
    if (matches.empty()) return fail("no catalogue entry is called " + wanted + " (see 'ambrelink-catalog list')");
    if (matches.size() > 1) {
        std::string keys;
        for (const CatalogueRecord* match : matches) keys += (keys.empty() ? "" : ", ") + match->dosName;
        return fail(wanted + " names several entries (" + keys + "); give the key instead");
    }
    const CatalogueRecord record = *matches.front();
    if (!context.store.checkWritable(error)) return fail(error);
    // Bad entries are not in the adapter's catalogue: nothing to unregister.
    const bool known = !record.isBad;
    if (known && !ambrelink_host::fileExists(context.libraryPath))
        return fail("adapter library not found: " + context.libraryPath + " (give it with --library)");
    // The adapter unregisters its whole catalogue; the others are registered
    // again once the entry is gone.
    if (known && unregisterCatalogue(context) != 0) return 1;
    if (!context.store.remove(record.dosName, error)) return fail(error);
    context.store.removeSoftSynthOffer(record.clsidPlug);
    if (!context.store.flush(error)) return fail(error);
    std::printf("removed \"%s\" (%s)\n", record.fullName.c_str(), record.dosName.c_str());
    if (!known) return 0;
    bool othersLeft = std::any_of(records.begin(), records.end(),
                                  [&](const auto& r) { return r.dosName != record.dosName && !r.isBad; });
    return othersLeft ? registerCatalogue(context) : 0;
}

}  // namespace

AddOutcome addPlugin(const ToolContext& context, const std::string& givenPath, const std::string& name,
                     std::optional<bool> asSoftSynth) {
    AddOutcome outcome;
    if (!ambrelink_host::fileExists(givenPath)) {
        outcome.message = "plug-in not found: " + givenPath;
        return outcome;
    }
    const std::string path = ambrelink_host::absolutePath(givenPath);
    if (path.size() > longestCatalogueText) {
        outcome.message = "the plug-in's path is longer than " + std::to_string(longestCatalogueText) +
                          " characters, more than the catalogue holds: " + path;
        return outcome;
    }
    std::string error;
    if (!context.store.checkWritable(error)) {
        outcome.message = error;
        return outcome;
    }
    std::vector<CatalogueRecord> records;
    if (!context.store.readAll(records, error)) {
        outcome.message = error;
        return outcome;
    }
    if (const CatalogueRecord* existing = entryWithPath(records, path)) {
        outcome.result = AddResult::AlreadyPresent;
        outcome.record = *existing;
        return outcome;
    }

    ProbeResult probe = probePlugin(context.probeProgram, path, context.timeoutSeconds);

    CatalogueRecord& record = outcome.record;
    record.fullPath = path;
    record.fullName = uniqueFullName(name.empty() ? fileStem(path) : name, records);
    record.dosName = uniqueDosName(record.fullName, records);
    if (record.dosName.empty() || FAILED(CoCreateGuid(&record.clsidPlug)) || FAILED(CoCreateGuid(&record.clsidProps))) {
        outcome.message = "cannot choose a key and class identifiers for " + path;
        return outcome;
    }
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
    if (!probe.usable) {
        record.isBad = 1;
        record.registerAsPlug = 0;
        record.badReason = probe.reason;
    }
    if (!context.store.add(record, error)) {
        outcome.result = AddResult::Refused;
        outcome.message = error;
        return outcome;
    }
    if (!context.store.flush(error)) {
        outcome.result = AddResult::Refused;
        outcome.message = error;
        return outcome;
    }
    outcome.result = probe.usable ? AddResult::Added : AddResult::AddedBad;
    outcome.message = probe.reason;
    return outcome;
}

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
