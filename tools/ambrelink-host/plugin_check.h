// The checks a catalogue writer makes before it lists a plug-in: the file is
// there, it loads as a library, and it exports a VST 2 entry point. Anything
// deeper (the plug-in's record, its magic) is the adapter's to judge.
#pragma once

#include <string>

namespace ambrelink_host {

// True if the library at `path` could be a VST 2 plug-in; otherwise false
// with `error` saying why.
bool checkPluginLibrary(const std::string& path, std::string& error);

}  // namespace ambrelink_host
