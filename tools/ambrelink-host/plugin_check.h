// The checks a catalogue writer makes before it lists a plug-in: the file is
// there, it loads as a library, and it exports a VST 2 entry point. Anything
// deeper (the plug-in's record, its magic) is the adapter's to judge.
#pragma once

#include <string>

namespace ambrelink_host {

// True if the library at `path` could be a VST 2 plug-in; otherwise false
// with `error` saying why.
bool checkPluginLibrary(const std::string& path, std::string& error);

// What a configuration wizard records of a plug-in: whether it is an
// instrument, and its audio inputs and outputs.
struct PluginTraits {
    bool instrument = false;
    int inputs = 0;
    int outputs = 0;
};

// Makes one instance of the plug-in, reads its record and closes it again;
// false when the library yields no valid record (the adapter, which loaded
// it before, has said why). The commands probe only after the adapter has
// loaded the plug-in under its fault guard, so a plug-in that faults in
// its entry function is caught there first.
bool probePlugin(const std::string& path, PluginTraits& traits);

}  // namespace ambrelink_host
