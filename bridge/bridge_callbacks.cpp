// What the plug-in asks of its host, carried to the adapter: over the
// channel the asking thread is serving (so an answer can itself ask the
// plug-in again), or over the callback channel from a thread that serves
// nothing. The adapter answers every request; the bridge only rebuilds the
// answer's pointer on this side.
#include <cstring>
#include <mutex>

#include "bridge/bridge_server.h"
#include "bridge/crossing.h"

namespace ambrelink::bridge {

intptr_t BridgeServer::askHost(AEffect* record, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    PointerKind kind = callbackPointer(opcode);
    if (kind == PointerKind::unknown) {
        if (ptr) return 0;  // a pointer we cannot carry: no host could read it
        kind = PointerKind::none;
    }
    Channel* channel = currentChannel();
    uint32_t base = currentBase();
    std::unique_lock<std::mutex> hold(callbackLock, std::defer_lock);
    if (!channel) {
        hold.lock();
        channel = &channels[callbackChannel];
        base = 0;
    }
    Message& request = channel->message();
    request = {};
    request.call = static_cast<uint32_t>(Call::hostCallback);
    request.opcode = opcode;
    request.index = index;
    request.value = value;
    request.opt = opt;
    request.pointerValue = record ? 1 : 0;  // whether the plug-in named its record
    request.dataOffset = base;
    uint8_t* data = channel->data() + base;
    const uint32_t room = channelDataBytes - base;
    if (kind == PointerKind::textIn && ptr && room > 0) {
        const size_t length = strnlen(static_cast<const char*>(ptr), room - 1);
        std::memcpy(data, ptr, length);
        data[length] = 0;
        request.dataSize = static_cast<uint32_t>(length + 1);
    } else if (kind == PointerKind::events) {
        request.dataSize = copyMidiEvents(ptr, data, room) * static_cast<uint32_t>(sizeof(EventRecord));
    }
    fillEffectFields(request.effect);

    ExchangeLimits limits;
    limits.spin = channel == &channels[audioChannel];
    limits.style = onWindowThread() ? WaitStyle::sentMessages : WaitStyle::quiet;
    if (exchange(*channel, *this, limits) != WaitResult::posted) endBecauseHostIsGone();

    const Message& reply = channel->message();
    if (!channel->dataInBounds(reply)) return 0;
    const uint8_t* answer = channel->data() + reply.dataOffset;
    if (callbackAnswersTimeInfo(opcode)) {
        if (!reply.result || reply.dataSize < timeInfoBytes) return 0;
        std::memcpy(&timeInfo, answer, timeInfoBytes);
        return reinterpret_cast<intptr_t>(&timeInfo);
    }
    if (kind == PointerKind::textOut && ptr && reply.dataSize > 0) {
        const uint32_t length = reply.dataSize < textBytes ? reply.dataSize : textBytes;
        std::memcpy(ptr, answer, length);
        static_cast<char*>(ptr)[length - 1] = 0;
    }
    return static_cast<intptr_t>(reply.result);
}

}  // namespace ambrelink::bridge
