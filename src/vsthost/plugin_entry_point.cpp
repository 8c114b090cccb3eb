#include "vsthost/plugin_entry_point.h"

namespace ambrelink {
namespace {

// Exports that name a VST 2 entry function, in the order they are tried.
const char* const entryPointNames[] = {"main", "Main", "VSTPluginMain"};

}  // namespace

VstPluginEntryProc findPluginEntry(HMODULE module) {
    for (const char* name : entryPointNames)
        if (auto entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(module, name))) return entry;
    return nullptr;
}

}  // namespace ambrelink
