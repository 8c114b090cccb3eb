#include "vsthost/host_callback.h"

#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

// The host that owns this plug-in record, or null while the record does not
// exist yet or load has not linked it.
VstHost* linkedHost(AEffect* effect) {
    if (!effect || effect->resvd1 == 0) return nullptr;
    return reinterpret_cast<VstHost*>(effect->resvd1);
}

}  // namespace

intptr_t VSTCALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void*, float) {
    switch (opcode) {
    case audioMasterAutomate:
        // Which parameter moved does not matter: the saved state is stale.
        if (VstHost* host = linkedHost(effect)) host->hostOwner().markStateChanged();
        return 0;
    case audioMasterVersion:
        return 2;
    case audioMasterCurrentId:
        return hostCurrentPluginId;
    case audioMasterIdle:
        if (VstHost* host = linkedHost(effect)) host->idleEditor();
        return 0;
    case audioMasterPinConnected:
        // 0 means connected: two inputs and two outputs are.
        return (index == 0 || index == 1) ? 0 : 1;
    case audioMasterGetTime:
        if (VstHost* host = linkedHost(effect)) return reinterpret_cast<intptr_t>(host->timeRecord());
        return 0;
    case audioMasterWantMidi:
    default:
        return 0;
    }
}

}  // namespace ambrelink
