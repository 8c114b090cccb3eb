// One catalogued plug-in, as the configuration wizard wrote it into the
// registry under "Software\Corvantic\Ambrelink\Plug-Ins\<DosName>". Fields
// carry the registry values' own names.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ambrelink {

struct PluginEntry {
    GUID clsidPlug;   // class identifier of the filter object
    GUID clsidProps;  // class identifier of its property page
    char FullName[260];
    char FullPath[260];
    char DosName[12];
    int32_t uniqueId;
    int32_t isVst;
    int32_t isSynth;
    int32_t isBad;
    int32_t wantEvents;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t numPrograms;
    int32_t numParams;
    int32_t progsChunks;
    int32_t registerAsPlug;
    int32_t registerAsSynth;
    int32_t cxEditor;
    int32_t cyEditor;
    int32_t defMidiPort;  // -1: no port
    int32_t defMidiChan;
    int32_t extMidiMode;
    int32_t forceStereo;
    int32_t addVstPrefix;
    // The name of the device defMidiPort was when it was chosen: device
    // numbers change as devices come and go. Empty in older catalogues.
    char defMidiPortName[128];
    int32_t bridge;  // 1: the plug-in runs in a bridge process even when it has the adapter's width
    // The registry view whose catalogue holds the entry: 0 for the library's
    // own, else the flag of the other width's (registry_views.h).
    REGSAM catalogueView;
};

}  // namespace ambrelink
