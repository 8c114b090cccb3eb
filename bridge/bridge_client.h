// The adapter's side of a bridge: starts the bridge process, hands VstHost
// a record that stands in for the plug-in's, and carries each call made
// through that record to the bridge and the answer back. Requests the
// plug-in makes of its host arrive over the channel the calling thread
// waits on, or over the callback channel, which a thread of this client
// listens to; they are answered by the host's own callback.
//
// Which channel a call takes: the one this thread is in a conversation on
// for this plug-in (a request made from inside an answer); else the audio
// channel on the thread that processes; else the control channel. The
// streaming thread's parameter changes and events wait in the client and
// go with its next request, so a buffer costs one round trip.
//
// A fault in the plug-in, a bridge that ends and one that does not answer
// in time (2 s for processing, 10 s for anything else; the registry values
// "bridgeProcessTimeout" and "bridgeTimeout" in milliseconds under
// "Software\Corvantic\Ambrelink" change them) all end the same way: the
// host is told (as of a fault in its own process), the bridge is ended,
// and every later call answers 0 at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/bridge_process.h"
#include "bridge/bridge_protocol.h"
#include "bridge/channel.h"
#include "bridge/shared_memory.h"
#include "vsthost/bridged_plugin.h"

namespace ambrelink::bridge {

struct BridgeTimeouts {
    uint32_t processMs = 2000;
    uint32_t otherMs = 10000;
};

// The time limits as the registry sets them (the defaults where it does not).
BridgeTimeouts readBridgeTimeouts();

// The bridge program of this width: beside the library that holds this
// code, else in the folder AMBRELINK_BRIDGE_DIR names. False when neither has it.
bool findBridgeProgram(bool sixtyFourBit, char* path, size_t capacity);

class BridgeClient final : public BridgedPlugin, private RequestServer {
public:
    explicit BridgeClient(VstHost& host);
    ~BridgeClient() override;

    // Starts the bridge program; false when it could not be started.
    bool start(const char* program, const BridgeTimeouts& timeouts);

    Opened open(const char* libraryPath) override;
    AEffect* record() override { return &proxy; }

    uint32_t bridgeProcessId() const { return bridgeProcess.processId(); }

private:
    // A request of the bridge this thread is answering now, innermost
    // first: calls made from inside the answer go back on its channel.
    struct Conversation {
        BridgeClient* client;
        Channel* channel;
        uint32_t base;
        Conversation* outer;
    };
    static thread_local Conversation* innermost;
    // The record's functions (bridge_client_calls.cpp).
    static intptr_t VSTCALLBACK dispatcherCall(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                               void* ptr, float opt);
    static void VSTCALLBACK processCall(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void VSTCALLBACK processReplacingCall(AEffect* effect, float** inputs, float** outputs, int32_t frames);
    static void VSTCALLBACK processDoubleCall(AEffect* effect, double** inputs, double** outputs, int32_t frames);
    static void VSTCALLBACK setParameterCall(AEffect* effect, int32_t index, float value);
    static float VSTCALLBACK getParameterCall(AEffect* effect, int32_t index);

    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void process(Call call, void** inputs, void** outputs, int32_t frames, size_t sampleBytes);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    bool sendChunk(Channel& channel, uint32_t base, const uint8_t* bytes, uint32_t size);
    bool fetchChunk(Channel& channel, uint32_t base, const Message& firstReply);
    bool ensureAudioArea(Channel& channel, size_t bytes);

    // A conversation on the right channel for this thread: holds the
    // channel (unless nested) and says where request data starts.
    class Turn;
    // Sends the request in the slot and waits for the reply; false (and the
    // host told) when the plug-in faulted or the bridge failed.
    bool converse(Channel& channel, uint32_t timeoutMs, bool spin);
    // Puts the waiting parameter changes and events into the request.
    void attachPending(Channel& channel, Message& request, uint32_t& base);
    void serve(Channel& channel, uint32_t nestedBase) override;
    void listen();
    void followRecord(const EffectFields& fields);
    // The bridge failed (or the plug-in faulted): no call goes to it again.
    void lose(bool endProcess);

    VstHost& host;
    BridgeTimeouts limits;
    SharedMemory region;
    SharedMemory audio;
    BridgeProcess bridgeProcess;
    Channel channels[channelCount];
    AEffect proxy = {};
    std::recursive_mutex controlLock;
    std::mutex audioLock;
    std::atomic<std::thread::id> audioThread{};
    std::thread listener;
    std::atomic<bool> stopping{false};
    std::atomic<bool> lost{false};
    std::atomic<bool> processedOnce{false};
    // Waiting to go with the streaming thread's next request.
    std::vector<EventRecord> pendingEvents;
    size_t pendingEventCount = 0;
    std::vector<ParameterChangeRecord> pendingChanges;
    size_t pendingChangeCount = 0;
    // Answers that the caller reads through a pointer we hand out.
    std::vector<uint8_t> chunk;
    uint8_t rect[rectBytes] = {};
    // Room for the event lists the host callback is handed.
    std::vector<uint8_t> eventListMemory;
    std::vector<uint16_t> bufferNumbers;
    std::vector<const void*> distinctBuffers;
};

}  // namespace ambrelink::bridge
