// A plug-in that runs in a bridge process of its own, as VstHost sees it:
// a record that stands in for the plug-in's own. Its functions carry every
// call to the bridge and bring the answer back, so VstHost drives it with
// the same code as a plug-in in its own process. Provided by bridge/.
#pragma once

#include <cstdint>

#include "vsthost/vst2_abi.h"

namespace ambrelink {

class VstHost;

class BridgedPlugin {
public:
    // Ends the bridge process.
    virtual ~BridgedPlugin() = default;

    enum class Opened {
        plugin,  // record() stands in for the plug-in's record
        noLibrary,  // the library did not load there
        noEntryPoint,
        noRecord,  // the entry function gave no record
        failed,  // the bridge faulted or did not answer (the host has been told)
    };
    // Loads the library in the bridge and calls its entry function there.
    virtual Opened open(const char* libraryPath) = 0;
    virtual AEffect* record() = 0;
};

// Starts a bridge of this width for the host; null when there is none to
// start. The host hears of a fault in the bridge, of a bridge that ended
// and of one that stopped answering through VstHost::bridgedPluginFaulted.
BridgedPlugin* startBridgedPlugin(bool sixtyFourBit, VstHost& host);

}  // namespace ambrelink
