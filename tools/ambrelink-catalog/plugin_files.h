// Finding plug-in files for a scan.
#pragma once

#include <string>
#include <vector>

namespace ambrelink_catalog {

// The usual VST 2 folders of this platform that exist here.
std::vector<std::string> usualPluginFolders();

// Every plug-in library (".dll" on Windows, ".so" elsewhere) in the folder
// and the folders below it, sorted by path. Folders reached twice (through
// links) are read once. False with `error` if `folder` is no folder.
bool findPluginFiles(const std::string& folder, std::vector<std::string>& files, std::string& error);

}  // namespace ambrelink_catalog
