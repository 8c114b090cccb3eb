// The bridge as a process. The adapter's side starts it with the region and
// the audio area, hands it the handles it needs, watches it, and ends it;
// the bridge's side watches its host and ends itself when the host ends, so
// a bridge never outlives its host. On Windows the bridge also joins a job
// that ends it when the host's last handle to the job goes, that is when
// the host's process ends in any way.
#pragma once

#include <cstdint>

#include "bridge/bridge_protocol.h"
#include "bridge/shared_memory.h"
#include "bridge/signal_wait.h"

namespace ambrelink::bridge {

class BridgeProcess {
public:
    BridgeProcess() = default;
    // Ends the process if it still runs, and lets go of it.
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    // Makes the wake-up events (Windows) and writes into the region's header
    // everything the bridge will need to find them; call before attaching
    // the adapter's channels.
    bool prepare(RegionHeader& header);
    // The event a direction of a channel wakes (0 natively).
    intptr_t event(uint32_t channel, bool toBridge) const { return events[channel][toBridge ? 0 : 1]; }

    // Starts `program` (an ANSI path) as the bridge of these two mappings.
    bool start(const char* program, SharedMemory& region, SharedMemory& audio);

    const PeerWatch& watch() const { return processWatch; }
    uint32_t processId() const { return id; }
    bool running() const { return started && !processWatch.gone(); }
    // Ends the process at once (it stopped answering, say).
    void terminate();
    // Waits up to this long for the process to end by itself.
    bool waitForEnd(uint32_t milliseconds);

    // A handle of ours (an audio area's section) as the bridge can use it:
    // on Windows a duplicate in the bridge's process, natively unchanged.
    // ~0 when it could not be shared.
    uint64_t shareHandle(uint64_t handle);

private:
    bool started = false;
    uint32_t id = 0;
    PeerWatch processWatch;
    intptr_t events[channelCount][2] = {};
    intptr_t hostProcessForBridge = 0;  // Windows: our own process, as the bridge waits on it
    int hostAliveWriteEnd = -1;  // natively: the pipe whose closing tells the bridge we are gone
};

// In the bridge: ends this process as soon as the host's ends.
void endWithHost(const PeerWatch& host);

// The file name of the bridge program of this width, beside the library.
const char* bridgeProgramName(bool sixtyFourBit);

}  // namespace ambrelink::bridge
