// The work behind the window's buttons, done off the window's thread: a
// scan (each plug-in probed in a child process of its width, with the time
// limit, as `ambrelink-catalog scan` does), and the changes that need the
// adapter of a width (registering, removing), which that width's
// ambrelink-catalog does in a process of its own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_widths.h"

namespace ambrelink_config {

// What one width's ambrelink-catalog said.
struct ToolRun {
    bool succeeded = false;
    std::string failure;  // its error lines, or why it did not run
    std::string output;   // everything it printed
};
ToolRun runCatalogTool(const CatalogueWidth& width, const std::vector<std::string>& arguments);

// A width's catalogue registered with its adapter (the adapter shows its
// own progress list meanwhile).
ToolRun registerWidth(const CatalogueWidth& width);
// An entry removed: the adapter takes its classes back, the others stay
// registered.
ToolRun removeEntry(const CatalogueWidth& width, const std::string& dosName);

// The plug-in files of a folder and its subfolders; false with `error`.
bool filesInFolder(const std::string& folder, std::vector<std::string>& files, std::string& error);

struct ScanItem {
    enum class Result { Added, AlreadyPresent, Bad, OtherWidth, NotAdded };
    std::string path;
    Result result = Result::NotAdded;
    std::string text;  // what happened, in words
};

struct ScanReport {
    std::vector<ScanItem> items;
    bool cancelled = false;
    std::vector<std::string> registrationFailures;  // one per width that failed
    int count(ScanItem::Result result) const;
    std::string summaryLine() const;
    std::string details() const;  // one line per plug-in, then the registration
};

// Called before each plug-in is probed: its position, the count, the file.
using ScanProgress = std::function<void(size_t index, size_t count, const std::string& path)>;

// Probes and catalogues each file in the catalogue of its width, then
// registers each width that gained a plug-in. A set `cancel` stops the probe
// under way and the scan: nothing more is added, nothing registered.
ScanReport scanFiles(const ConfigSetup& setup, const std::vector<std::string>& files, const ScanProgress& progress,
                     const std::atomic<bool>& cancel);

// The usual VST folders of every width the setup has, that exist.
std::vector<std::string> usualFolders(const ConfigSetup& setup);

}  // namespace ambrelink_config
