#include "catalogue_jobs.h"

#include <algorithm>
#include <sstream>

#include "child_process.h"
#include "plugin_files.h"
#include "plugin_paths.h"
#include "vsthost/library_width.h"

namespace ambrelink_config {
namespace {

using ambrelink_catalog::AddResult;

// Registration of a large catalogue, or one whose filters are slow to make,
// takes a while; a tool still running after this long is stopped.
constexpr int toolSeconds = 300;

std::string widthName(int bits) { return std::to_string(bits) + "-bit"; }

// The tool's own error lines ("ambrelink-catalog: ..."), without the prefix.
std::string errorLines(const std::string& output) {
    static const std::string prefix = "ambrelink-catalog: ";
    std::istringstream lines(output);
    std::string line, errors;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix, 0) != 0) continue;
        if (!errors.empty()) errors += '\n';
        errors.append(line, prefix.size());
    }
    return errors;
}

}  // namespace

ToolRun runCatalogTool(const CatalogueWidth& width, const std::vector<std::string>& arguments) {
    ToolRun result;
    ambrelink_catalog::ChildRun run =
        ambrelink_catalog::runChild(width.catalogTool(), arguments, toolSeconds, ambrelink_catalog::ChildErrors::WithOutput);
    result.output = run.output;
    switch (run.end) {
    case ambrelink_catalog::ChildRun::End::NotStarted:
        result.failure = "the " + widthName(width.bits) + " catalogue tool could not be started (" + width.catalogTool() + ")";
        return result;
    case ambrelink_catalog::ChildRun::End::TimedOut:
    case ambrelink_catalog::ChildRun::End::Cancelled:
        result.failure = "the " + widthName(width.bits) + " catalogue tool did not finish within " +
                         std::to_string(toolSeconds) + " s";
        return result;
    case ambrelink_catalog::ChildRun::End::Crashed:
        result.failure = "the " + widthName(width.bits) + " catalogue tool crashed (" + run.crash + ")";
        return result;
    case ambrelink_catalog::ChildRun::End::Exited: break;
    }
    result.succeeded = run.exitCode == 0;
    if (!result.succeeded) {
        result.failure = errorLines(run.output);
        if (result.failure.empty())
            result.failure = "the " + widthName(width.bits) + " catalogue tool failed (exit status " +
                             std::to_string(run.exitCode) + ")";
    }
    return result;
}

ToolRun registerWidth(const CatalogueWidth& width) {
    return runCatalogTool(width, {"register", "--library", width.library()});
}

ToolRun removeEntry(const CatalogueWidth& width, const std::string& dosName) {
    return runCatalogTool(width, {"remove", dosName, "--library", width.library()});
}

bool filesInFolder(const std::string& folder, std::vector<std::string>& files, std::string& error) {
    ambrelink_catalog::FoundPluginFiles found;
    if (!ambrelink_catalog::findPluginFiles(folder, found, error)) return false;
    files = found.files;
    // A file the code page cannot name is shown to the scan, which says so.
    files.insert(files.end(), found.unholdable.begin(), found.unholdable.end());
    return true;
}

std::vector<std::string> usualFolders(const ConfigSetup& setup) {
    return ambrelink_catalog::usualPluginFolders(setup.widths.size() > 1);
}

int ScanReport::count(ScanItem::Result result) const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const ScanItem& i) { return i.result == result; }));
}

std::string ScanReport::summaryLine() const {
    using R = ScanItem::Result;
    std::string line = cancelled ? "Scan cancelled. " : "";
    line += std::to_string(count(R::Added)) + " added, " + std::to_string(count(R::AlreadyPresent)) +
            " already present, " + std::to_string(count(R::Bad)) + " bad";
    if (const int other = count(R::OtherWidth)) line += ", " + std::to_string(other) + " of a width this Windows cannot run";
    if (const int notAdded = count(R::NotAdded)) line += ", " + std::to_string(notAdded) + " not added";
    line += ".";
    if (cancelled && count(R::Added) > 0) line += " The plug-ins added are not registered yet: press Register all.";
    if (!registrationFailures.empty()) line += " Registration failed: see below.";
    return line;
}

std::string ScanReport::details() const {
    std::string text;
    for (const ScanItem& item : items) text += item.path + ": " + item.text + "\r\n";
    for (const std::string& failure : registrationFailures) text += "\r\nRegistration failed: " + failure + "\r\n";
    return text;
}

ScanReport scanFiles(const ConfigSetup& setup, const std::vector<std::string>& files, const ScanProgress& progress,
                     const std::atomic<bool>& cancel) {
    ScanReport report;
    std::vector<int> gained;  // widths that gained a usable plug-in
    for (size_t index = 0; index < files.size(); ++index) {
        if (cancel.load()) {
            report.cancelled = true;
            break;
        }
        const std::string& path = files[index];
        progress(index, files.size(), path);
        ScanItem item;
        item.path = path;
        // Each plug-in goes to the catalogue of its own width; one that is no
        // library at all is probed by this program's width, which says why.
        // "?" cannot be in a Windows file name: it stands for a character
        // the code page cannot hold.
        if (path.find('?') != std::string::npos) {
            item.result = ScanItem::Result::NotAdded;
            item.text = "not added: " + ambrelink_catalog::unholdablePathMessage(path);
            report.items.push_back(item);
            continue;
        }
        using ambrelink::LibraryWidth;
        const LibraryWidth fileWidth = ambrelink::readLibraryWidth(path.c_str());
        const int bits = fileWidth == LibraryWidth::Bits64 ? 64 : fileWidth == LibraryWidth::Bits32 ? 32 : ownBits();
        const CatalogueWidth* width = setup.width(bits);
        if (fileWidth == LibraryWidth::OtherMachine || !width) {
            item.result = ScanItem::Result::OtherWidth;
            item.text = fileWidth == LibraryWidth::OtherMachine
                            ? "built for another kind of processor: not added"
                            : widthName(bits) + " plug-in: this Windows has no " + widthName(bits) +
                                  " Ambrelink to run it; not added";
            report.items.push_back(item);
            continue;
        }
        ambrelink_catalog::AddOutcome outcome =
            ambrelink_catalog::addPlugin(width->context(setup.timeoutSeconds, &cancel), path, "", std::nullopt);
        switch (outcome.result) {
        case AddResult::Added:
            item.result = ScanItem::Result::Added;
            item.text = "added as \"" + outcome.record.fullName + "\" (" +
                        (outcome.record.registerAsSynth ? "instrument" : "effect") + ", " + widthName(bits) + ")";
            if (std::find(gained.begin(), gained.end(), bits) == gained.end()) gained.push_back(bits);
            break;
        case AddResult::AddedBad:
            item.result = ScanItem::Result::Bad;
            item.text = "bad: " + outcome.message;
            break;
        case AddResult::AlreadyPresent:
            item.result = ScanItem::Result::AlreadyPresent;
            item.text = "already present as \"" + outcome.record.fullName + "\"";
            break;
        case AddResult::OtherWidth:
            item.result = ScanItem::Result::OtherWidth;
            item.text = outcome.message;
            break;
        case AddResult::Refused:
            item.result = ScanItem::Result::NotAdded;
            item.text = "not added: " + outcome.message;
            break;
        case AddResult::Cancelled: report.cancelled = true; break;
        }
        if (report.cancelled) break;
        report.items.push_back(item);
    }
    if (report.cancelled) return report;
    for (int bits : gained) {
        progress(files.size(), files.size(), "registering the " + widthName(bits) + " plug-ins");
        ToolRun run = registerWidth(*setup.width(bits));
        if (!run.succeeded) report.registrationFailures.push_back(widthName(bits) + " plug-ins: " + run.failure);
    }
    return report;
}

}  // namespace ambrelink_config
