// The entry function of a VST 2 plug-in library, looked up as hosts look it
// up. Shared by the in-process host and the bridge process, so both accept
// the same libraries.
#pragma once

#include <windows.h>

#include "vsthost/vst2_abi.h"

namespace ambrelink {

// "main", then "Main", then "VSTPluginMain"; null when the library exports
// none of them.
VstPluginEntryProc findPluginEntry(HMODULE module);

}  // namespace ambrelink
