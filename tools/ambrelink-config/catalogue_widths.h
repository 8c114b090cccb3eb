// The catalogues the configuration window keeps: its own width's and, on
// 64-bit Windows, the other width's. Each width has its own catalogue (the
// registry view of its processes) and its own tools: plug-ins of a width
// are probed, and its adapter registered, by that width's ambrelink-catalog,
// since only a process of that width can load them.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "catalogue_store.h"
#include "plugin_adding.h"

namespace ambrelink_config {

struct CatalogueWidth {
    int bits = 0;            // 32 or 64
    std::string toolFolder;   // holds its ambrelink-catalog.exe
    std::string libraryPath;  // its adapter; empty: ambrelink.dll beside the tool, as installed
    ambrelink_catalog::CatalogueStore store;

    std::string catalogTool() const { return toolFolder + "\\ambrelink-catalog.exe"; }
    std::string library() const { return libraryPath.empty() ? toolFolder + "\\ambrelink.dll" : libraryPath; }
    // What the shared catalogue code needs to add a plug-in of this width.
    ambrelink_catalog::ToolContext context(int timeoutSeconds, const std::atomic<bool>* cancel) const;
};

struct ConfigSetup {
    std::vector<CatalogueWidth> widths;  // this program's own width first
    int timeoutSeconds = 30;             // how long one plug-in's probe may take

    // The width of that many bits, or null when this Windows has none here.
    const CatalogueWidth* width(int bits) const;
};

// This program's width: 32 or 64.
int ownBits();

// The widths as the setup program installed them: this program's own,
// beside it, and the other width's, whose folder the setup wrote into that
// width's registry view ("InstallDir").
ConfigSetup findInstalledWidths();

// The value the setup writes: where a width's tools are.
inline constexpr char installDirKey[] = "Software\\Corvantic\\Ambrelink";
inline constexpr char installDirValue[] = "InstallDir";

}  // namespace ambrelink_config
