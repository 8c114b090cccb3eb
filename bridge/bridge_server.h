// The bridge's side: one plug-in, loaded in this process, serving the
// adapter's requests. The main thread serves the control channel (and, on
// Windows, runs the plug-in's editor and its idle calls), a thread of its
// own serves the audio channel, and whatever the plug-in asks of its host
// goes back to the adapter: over the channel the asking thread is serving,
// or, from a thread that serves none, over the callback channel. Every call
// into the plug-in runs under the fault guard: a fault is reported in the
// reply and the plug-in is never called again.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "bridge/bridge_protocol.h"
#include "bridge/channel.h"
#include "bridge/shared_memory.h"
#include "vsthost/fault_guard.h"
#include "vsthost/vst2_abi.h"

namespace ambrelink::bridge {

class BridgeServer final : public RequestServer {
public:
    // Maps the region and the audio area the adapter made; false when they
    // are not what the protocol says.
    bool attach(uint64_t regionToken, uint64_t audioToken, intptr_t hostWatch);
    // Serves until the adapter says quit; the process's exit code.
    int run();
    uint8_t* regionData() const { return region.data(); }

    void serve(Channel& channel, uint32_t nestedBase) override;
    // The editor's idle call, from the main thread's timer.
    void idleEditor();

    // The plug-in's host callback: every request goes to the adapter.
    static intptr_t VSTCALLBACK pluginCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                               void* ptr, float opt);

private:
    struct Context;
    void serveAudio();
    // Each reads the request (a copy: requests the plug-in makes from
    // inside reuse the slot) and leaves its reply in the channel's slot.
    void serveRequest(Channel& channel, const Message& request);
    void openPlugin(Channel& channel, const Message& request);
    void dispatch(Channel& channel, const Message& request);
    void process(Channel& channel, const Message& request);
    void setParameters(Channel& channel, const Message& request);
    void putPiece(Channel& channel, const Message& request);
    // The piece of the last chunk from `from`, into the reply's data at `base`.
    void chunkPiece(Channel& channel, uint64_t from, uint32_t base);
    void attachAudio(Channel& channel, const Message& request);
    void deliverEvents(Channel& channel, const Message& request);
    void applyWaitingChanges(Channel& channel, const Message& request);
    void waitForAudioIdle();
    bool onWindowThread() const;
    // The channel the calling thread serves now (null: none), and where data
    // of requests it sends from inside begins.
    static Channel* currentChannel();
    static uint32_t currentBase();
    [[noreturn]] static void endBecauseHostIsGone();
    // Calls into the plug-in under the fault guard; false after a fault
    // (then, and from then on, the plug-in is off).
    template <typename Call> bool guarded(Call& call) {
        if (crashed.load()) return false;
        if (runUnderFaultGuard(call)) return true;
        crashed.store(true);
        return false;
    }
    void fillEffectFields(EffectFields& fields) const;
    VstEvents* eventsFrom(const uint8_t* records, uint32_t count);
    intptr_t askHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Windows: the editor lives in a window of ours inside the adapter's.
    intptr_t openEditor(int64_t parentWindow, int32_t index, intptr_t value, float opt);
    void closeEditor();
    void waitForControlRequest();

    SharedMemory region;
    SharedMemory audio;
    PeerWatch host;
    Channel channels[channelCount];
    std::mutex callbackLock;  // one conversation at a time on the callback channel
    HMODULE module = nullptr;
    AEffect* effect = nullptr;
    std::atomic<bool> crashed{false};
    std::atomic<bool> quitting{false};
    std::atomic<int32_t> audioBusy{0};  // a processing call is running on the audio thread
    // A payload the adapter sends in pieces before the request that uses it.
    std::vector<uint8_t> staged;
    // The plug-in's last chunk, which the adapter reads in pieces.
    const uint8_t* lastChunk = nullptr;
    uint32_t lastChunkSize = 0;
    VstTimeInfo timeInfo = {};  // the host's time record, as it was last handed over
    // Room for the event lists and pointer arrays, made once: the streaming
    // path allocates nothing.
    std::vector<uint8_t> eventListMemory;
    std::vector<void*> inputPointers;
    std::vector<void*> outputPointers;
    void* editorWindow = nullptr;  // ours, around the plug-in's editor
    void* editorParentWindow = nullptr;  // the adapter's, in the host's process
    uintptr_t editorTimer = 0;
    unsigned long mainThread = 0;
};

}  // namespace ambrelink::bridge
