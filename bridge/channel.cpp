#include "bridge/channel.h"

namespace ambrelink::bridge {

void Channel::attach(uint8_t* region, uint32_t channel, bool hostSide, intptr_t eventToBridge, intptr_t eventToHost,
                     const PeerWatch* peerWatch) {
    header = reinterpret_cast<ChannelHeader*>(region + channelHeaderOffset(channel));
    dataArea = region + channelDataOffset(channel);
    Wakeable toBridge{&header->toBridge, eventToBridge};
    Wakeable toHost{&header->toHost, eventToHost};
    outgoing = hostSide ? toBridge : toHost;
    incoming = hostSide ? toHost : toBridge;
    // A fresh region: both sides start from nothing posted, so a request
    // the adapter posts before the bridge attaches is not missed.
    seenIncoming = 0;
    peer = peerWatch;
}

WaitResult Channel::waitForPeer(uint32_t timeoutMs, bool spin, WaitStyle style) {
    static const PeerWatch nobody;
    const WaitResult result = waitSignal(incoming, seenIncoming, peer ? *peer : nobody, timeoutMs, spin, style);
    // The conversation alternates, so each turn moves the word by one.
    if (result == WaitResult::posted) seenIncoming = incoming.word->sequence.load(std::memory_order_acquire);
    return result;
}

WaitResult exchange(Channel& channel, RequestServer& server, const ExchangeLimits& limits) {
    channel.post();
    for (;;) {
        const WaitResult result = channel.waitForPeer(limits.timeoutMs, limits.spin, limits.style);
        if (result != WaitResult::posted) return result;
        Message& message = channel.message();
        if (message.call == static_cast<uint32_t>(Call::reply)) return WaitResult::posted;
        server.serve(channel, nestedBaseAfter(message));
        channel.message().call = static_cast<uint32_t>(Call::reply);
        channel.post();
    }
}

}  // namespace ambrelink::bridge
