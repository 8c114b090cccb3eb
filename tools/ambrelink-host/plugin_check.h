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

// Asks a child process of this program (`probe-plugin PATH`) to make one
// instance of the plug-in, read its record and close it again, as a
// configuration wizard does: a plug-in that faults meanwhile takes only the
// child down. False when the child gave no answer (no valid record, or it
// crashed); the adapter, which loads the plug-in itself, says why.
bool probePlugin(const std::string& path, PluginTraits& traits);

// The child's side: prints one line "ambrelink-probe INSTRUMENT INPUTS
// OUTPUTS" and returns 0, or returns 1 when there is no valid record.
int runProbeCommand(const std::string& path);

}  // namespace ambrelink_host
