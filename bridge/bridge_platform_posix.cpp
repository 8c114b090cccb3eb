// The bridge's own process natively: no windows, so no editor; the main
// thread only serves the control channel.
#include <unistd.h>

#include "bridge/bridge_server.h"

namespace ambrelink::bridge {

void BridgeServer::endBecauseHostIsGone() { _exit(0); }

bool BridgeServer::onWindowThread() const { return false; }

void BridgeServer::waitForControlRequest() {
    if (channels[controlChannel].waitForPeer(waitForever, false, WaitStyle::quiet) != WaitResult::posted)
        endBecauseHostIsGone();
}

intptr_t BridgeServer::openEditor(int64_t, int32_t, intptr_t, float) { return 0; }

void BridgeServer::closeEditor() {}

void BridgeServer::idleEditor() {}

}  // namespace ambrelink::bridge
