// One channel of the shared region, seen from one side: its message slot,
// its data area, the word each direction posts on, and the conversation
// over it. A conversation is a request and its reply; while a side waits
// for a reply, the peer may send requests of its own, which that side
// serves in the meantime (to any depth), so a plug-in can ask its host
// something from inside a request and the host can ask the plug-in again
// from inside its answer.
#pragma once

#include <cstdint>

#include "bridge/bridge_protocol.h"
#include "bridge/signal_wait.h"

namespace ambrelink::bridge {

class Channel {
public:
    // `hostSide` says which way this side posts. The events are the
    // Windows events of the two directions (0 natively).
    void attach(uint8_t* region, uint32_t channel, bool hostSide, intptr_t eventToBridge, intptr_t eventToHost,
                const PeerWatch* peer);

    Message& message() { return header->message; }
    uint8_t* data() { return dataArea; }
    static constexpr uint32_t capacity() { return channelDataBytes; }

    // The message's data lies inside the data area (messages from the peer
    // are outside input: each is checked before its data is used).
    bool dataInBounds(const Message& message) const {
        return message.dataOffset <= channelDataBytes && message.dataSize <= channelDataBytes - message.dataOffset;
    }

    // Hands the turn to the peer: the slot now holds a message for it.
    void post() { postSignal(outgoing); }
    // Waits for the peer to hand the turn back.
    WaitResult waitForPeer(uint32_t timeoutMs, bool spin, WaitStyle style);
    // For a thread of this side that waits for the peer on its own behalf
    // (the adapter's listener): wakes it as the peer would.
    void wakeOwnWaiter() { postSignal(incoming); }
    // For a thread that sleeps in a wait of its own (the bridge's message
    // loop): the peer is to wake it through the event from now on.
    void expectWakeUp() { incoming.word->sleeping.store(1, std::memory_order_seq_cst); }
    intptr_t wakeEvent() const { return incoming.event; }
    // The peer has posted something not yet taken.
    bool peerPosted() const {
        return incoming.word->sequence.load(std::memory_order_acquire) != seenIncoming;
    }

private:
    ChannelHeader* header = nullptr;
    uint8_t* dataArea = nullptr;
    Wakeable outgoing;
    Wakeable incoming;
    uint32_t seenIncoming = 0;
    const PeerWatch* peer = nullptr;
};

// Serves a request that the peer sent while this side waited for a reply:
// reads it from the slot and leaves the reply there (the caller posts it).
// Data of requests it sends on from inside starts at `nestedBase`.
class RequestServer {
public:
    virtual void serve(Channel& channel, uint32_t nestedBase) = 0;

protected:
    ~RequestServer() = default;
};

struct ExchangeLimits {
    uint32_t timeoutMs = waitForever;
    bool spin = false;
    WaitStyle style = WaitStyle::quiet;
};

// Posts the request the caller put into the slot and waits for its reply,
// serving the peer's requests in between. A limit counts from the last
// message the peer sent. On `posted` the reply is in the slot.
WaitResult exchange(Channel& channel, RequestServer& server, const ExchangeLimits& limits);

// Where data of a request sent from inside one being served begins: after
// that one's data, on an 8-byte boundary.
inline uint32_t nestedBaseAfter(const Message& message) {
    const uint64_t end = uint64_t(message.dataOffset) + message.dataSize;
    const uint64_t aligned = (end + 7) & ~uint64_t(7);
    return aligned > channelDataBytes ? channelDataBytes : static_cast<uint32_t>(aligned);
}

}  // namespace ambrelink::bridge
