// Finding plug-in files for a scan.
#pragma once

#include <string>
#include <vector>

namespace ambrelink_catalog {

// The usual VST 2 folders of this platform, for plug-ins of this program's
// own width, that exist here. (On 64-bit Windows the 32-bit plug-ins live
// in the other Program Files folder; the 32-bit tool looks there.) With
// `bothWidths`, the 32-bit folders of 64-bit Windows are added, for a
// program that catalogues both widths.
std::vector<std::string> usualPluginFolders(bool bothWidths = false);

struct FoundPluginFiles {
    std::vector<std::string> files;  // catalogue paths, sorted
    // Files whose path has characters the code page cannot hold, as shown
    // with "?" for them: they can be neither catalogued nor loaded.
    std::vector<std::string> unholdable;
};

// Every plug-in library (".dll" on Windows, ".so" elsewhere) in the folder
// and the folders below it, added to `found`. Folders reached twice
// (through links) are read once. False with `error` if `folder` is no
// folder.
bool findPluginFiles(const std::string& folder, FoundPluginFiles& found, std::string& error);

}  // namespace ambrelink_catalog
