// The functions of the record that stands in for the plug-in: each packs
// its call into a request on the right channel, with the pointer argument
// carried as the request's kind says, and unpacks the answer. Everything
// the bridge hands back is checked before it is used.
#include <cstring>
#include <new>

#include "bridge/bridge_client.h"
#include "bridge/crossing.h"

namespace ambrelink::bridge {
namespace {

BridgeClient* clientOf(AEffect* effect) { return static_cast<BridgeClient*>(effect->object); }

}  // namespace

// The channel a call takes, held for the call (see bridge_client.h).
class BridgeClient::Turn {
public:
    Turn(BridgeClient& client, bool processing) {
        for (Conversation* here = innermost; here; here = here->outer) {
            if (here->client == &client) {
                channel = here->channel;
                base = here->base;
                nested = true;
                break;
            }
        }
        if (!nested) {
            if (processing || client.audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
                audioHold = std::unique_lock<std::mutex>(client.audioLock);
                channel = &client.channels[audioChannel];
            } else {
                controlHold = std::unique_lock<std::recursive_mutex>(client.controlLock);
                channel = &client.channels[controlChannel];
            }
        }
        onAudio = channel == &client.channels[audioChannel];
    }

    Channel* channel = nullptr;
    uint32_t base = 0;
    bool nested = false;
    bool onAudio = false;

private:
    std::unique_lock<std::mutex> audioHold;
    std::unique_lock<std::recursive_mutex> controlHold;
};

intptr_t VSTCALLBACK BridgeClient::dispatcherCall(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                                  void* ptr, float opt) {
    return clientOf(effect)->dispatch(opcode, index, value, ptr, opt);
}

void VSTCALLBACK BridgeClient::processCall(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    clientOf(effect)->process(Call::process, reinterpret_cast<void**>(inputs), reinterpret_cast<void**>(outputs),
                              frames, sizeof(float));
}

void VSTCALLBACK BridgeClient::processReplacingCall(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    clientOf(effect)->process(Call::processReplacing, reinterpret_cast<void**>(inputs),
                              reinterpret_cast<void**>(outputs), frames, sizeof(float));
}

void VSTCALLBACK BridgeClient::processDoubleCall(AEffect* effect, double** inputs, double** outputs, int32_t frames) {
    clientOf(effect)->process(Call::processDoubleReplacing, reinterpret_cast<void**>(inputs),
                              reinterpret_cast<void**>(outputs), frames, sizeof(double));
}

void VSTCALLBACK BridgeClient::setParameterCall(AEffect* effect, int32_t index, float value) {
    clientOf(effect)->setParameter(index, value);
}

float VSTCALLBACK BridgeClient::getParameterCall(AEffect* effect, int32_t index) {
    return clientOf(effect)->getParameter(index);
}

void BridgeClient::attachPending(Channel& channel, Message& request, uint32_t& base) {
    if (pendingChangeCount) {
        const size_t bytes = pendingChangeCount * sizeof(ParameterChangeRecord);
        if (bytes <= channelDataBytes - base) {
            std::memcpy(channel.data() + base, pendingChanges.data(), bytes);
            request.parameterCount = static_cast<uint32_t>(pendingChangeCount);
            request.parameterOffset = base;
            base = nestedBaseAfter(Message{.dataOffset = base, .dataSize = static_cast<uint32_t>(bytes)});
        }
        pendingChangeCount = 0;
    }
    if (pendingEventCount) {
        const size_t bytes = pendingEventCount * sizeof(EventRecord);
        if (bytes <= channelDataBytes - base) {
            std::memcpy(channel.data() + base, pendingEvents.data(), bytes);
            request.eventCount = static_cast<uint32_t>(pendingEventCount);
            request.eventOffset = base;
            base = nestedBaseAfter(Message{.dataOffset = base, .dataSize = static_cast<uint32_t>(bytes)});
        }
        pendingEventCount = 0;
    }
}

intptr_t BridgeClient::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (lost.load()) return 0;
    PointerKind kind = dispatcherPointer(opcode);
    if (kind == PointerKind::unknown) {
        if (ptr) return 0;  // we cannot tell what it points to
        kind = PointerKind::none;
    }
    Turn turn(*this, false);
    // The bridge gives its editor idle calls itself; only one asked for
    // from inside an answer (audioMasterIdle) goes there.
    if (opcode == effEditIdle && !turn.nested) return 0;
    if (lost.load()) return 0;
    Channel& channel = *turn.channel;
    uint32_t base = turn.base;

    // Events from the streaming thread wait for its processing call.
    if (opcode == effProcessEvents && turn.onAudio && !turn.nested) {
        const size_t room = (pendingEvents.size() - pendingEventCount) * sizeof(EventRecord);
        pendingEventCount += copyMidiEvents(ptr, reinterpret_cast<uint8_t*>(pendingEvents.data() + pendingEventCount),
                                            static_cast<uint32_t>(room));
        return 1;
    }

    // A chunk too large for the data area goes ahead in pieces.
    bool staged = false;
    if (kind == PointerKind::chunkIn) {
        if (value < 0 || (value > 0 && !ptr)) return 0;
        if (static_cast<uint64_t>(value) > channelDataBytes - base) {
            if (!sendChunk(channel, base, static_cast<const uint8_t*>(ptr), static_cast<uint32_t>(value))) return 0;
            staged = true;
        }
    }

    Message& request = channel.message();
    request = {};
    request.call = static_cast<uint32_t>(Call::dispatch);
    request.opcode = opcode;
    request.index = index;
    request.value = value;
    request.opt = opt;
    if (turn.onAudio) attachPending(channel, request, base);
    request.dataOffset = base;
    uint8_t* data = channel.data() + base;
    const uint32_t room = channelDataBytes - base;
    switch (kind) {
    case PointerKind::textIn: {
        const char* text = ptr ? static_cast<const char*>(ptr) : "";
        const size_t length = room ? strnlen(text, room - 1) : 0;
        std::memcpy(data, text, length);
        data[length] = 0;
        request.dataSize = static_cast<uint32_t>(length + 1);
        break;
    }
    case PointerKind::chunkIn:
        if (staged) {
            request.pointerValue = 1;
        } else {
            if (value) std::memcpy(data, ptr, static_cast<size_t>(value));
            request.dataSize = static_cast<uint32_t>(value);
        }
        break;
    case PointerKind::events:
        request.dataSize = copyMidiEvents(ptr, data, room) * static_cast<uint32_t>(sizeof(EventRecord));
        break;
    case PointerKind::window:
        request.pointerValue = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr));
        break;
    default:
        break;
    }

    if (!converse(channel, limits.otherMs, turn.onAudio)) {
        if (kind == PointerKind::chunkOut || kind == PointerKind::rectOut) *static_cast<void**>(ptr) = nullptr;
        return 0;
    }
    // A copy: fetching the rest of a chunk reuses the slot.
    const Message reply = channel.message();
    const uint8_t* answer = channel.data() + reply.dataOffset;
    switch (kind) {
    case PointerKind::textOut:
        if (ptr && reply.dataSize) {
            // No more than the host's buffer holds, and ended when cut.
            const uint32_t limit = dispatcherTextLimit(opcode);
            std::memcpy(ptr, answer, reply.dataSize < limit ? reply.dataSize : limit);
            if (reply.dataSize > limit) static_cast<char*>(ptr)[limit - 1] = '\0';
        }
        break;
    case PointerKind::chunkOut:
        if (!fetchChunk(channel, base, reply)) {
            if (ptr) *static_cast<void**>(ptr) = nullptr;
            return 0;
        }
        if (ptr) *static_cast<void**>(ptr) = reply.pointerValue ? chunk.data() : nullptr;
        // Without a chunk the plug-in's answer stands as it gave it.
        return reply.pointerValue ? static_cast<intptr_t>(chunk.size()) : static_cast<intptr_t>(static_cast<int32_t>(reply.result));
    case PointerKind::rectOut:
        if (ptr) {
            const bool given = reply.pointerValue && reply.dataSize == rectBytes;
            if (given) std::memcpy(rect, answer, rectBytes);
            *static_cast<void**>(ptr) = given ? rect : nullptr;
        }
        break;
    default:
        break;
    }
    return static_cast<intptr_t>(reply.result);
}

bool BridgeClient::sendChunk(Channel& channel, uint32_t base, const uint8_t* bytes, uint32_t size) {
    const uint32_t room = channelDataBytes - base;
    for (uint32_t done = 0; done < size;) {
        const uint32_t piece = size - done < room ? size - done : room;
        Message& request = channel.message();
        request = {};
        request.call = static_cast<uint32_t>(Call::putPiece);
        request.value = done;
        request.pointerValue = size;
        request.dataOffset = base;
        request.dataSize = piece;
        std::memcpy(channel.data() + base, bytes + done, piece);
        if (!converse(channel, limits.otherMs, false)) return false;
        done += piece;
    }
    return true;
}

bool BridgeClient::fetchChunk(Channel& channel, uint32_t base, const Message& firstReply) {
    const int64_t size = firstReply.result;
    chunk.clear();
    if (!firstReply.pointerValue || size <= 0) return true;  // no chunk, or an empty one
    if (size > INT32_MAX) return false;
    try {
        chunk.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        chunk.clear();
        return false;
    }
    const uint32_t first = firstReply.dataSize < size ? firstReply.dataSize : static_cast<uint32_t>(size);
    std::memcpy(chunk.data(), channel.data() + firstReply.dataOffset, first);
    for (uint64_t done = first; done < static_cast<uint64_t>(size);) {
        Message& request = channel.message();
        request = {};
        request.call = static_cast<uint32_t>(Call::getPiece);
        request.value = static_cast<int64_t>(done);
        request.dataOffset = base;
        if (!converse(channel, limits.otherMs, false)) return false;
        const Message& reply = channel.message();
        const uint64_t piece = reply.dataSize < size - done ? reply.dataSize : size - done;
        if (piece == 0) return false;  // it said more than it has
        std::memcpy(chunk.data() + done, channel.data() + reply.dataOffset, static_cast<size_t>(piece));
        done += piece;
    }
    return true;
}

bool BridgeClient::ensureAudioArea(Channel& channel, size_t bytes) {
    if (bytes <= audio.size()) return true;
    size_t size = audio.size() ? audio.size() : 1;
    while (size < bytes) size *= 2;
    Message& request = channel.message();
    request = {};
    request.call = static_cast<uint32_t>(Call::attachAudio);
    request.value = static_cast<int64_t>(size);
#ifdef _WIN32
    SharedMemory larger = SharedMemory::create(size);
    if (!larger.valid()) return false;
    const uint64_t theirs = bridgeProcess.shareHandle(larger.token());
    if (theirs == ~uint64_t(0)) return false;
    request.pointerValue = theirs;
    if (!converse(channel, limits.otherMs, false)) return false;
    larger.closeHandle();
    audio = std::move(larger);
#else
    if (size > audioReserveBytes || !audio.grow(size)) return false;
    if (!converse(channel, limits.otherMs, false)) return false;
#endif
    return true;
}

void BridgeClient::process(Call call, void** inputs, void** outputs, int32_t frames, size_t sampleBytes) {
    if (lost.load() || frames <= 0 || !inputs || !outputs) return;
    processedOnce.store(true, std::memory_order_relaxed);
    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    Turn turn(*this, true);
    if (lost.load()) return;
    Channel& channel = *turn.channel;
    const int32_t inputCount = proxy.numInputs < 0 ? 0 : (proxy.numInputs > maxProcessChannels ? maxProcessChannels : proxy.numInputs);
    const int32_t outputCount =
        proxy.numOutputs < 0 ? 0 : (proxy.numOutputs > maxProcessChannels ? maxProcessChannels : proxy.numOutputs);

    // Each distinct buffer crosses once; an input and an output that are
    // the same memory here are the same memory there.
    size_t distinct = 0;
    auto numberOf = [&](const void* buffer) {
        for (size_t n = 0; n < distinct; ++n)
            if (distinctBuffers[n] == buffer) return static_cast<uint16_t>(n);
        distinctBuffers[distinct] = buffer;
        return static_cast<uint16_t>(distinct++);
    };
    if (inputs == outputs) {
        const int32_t count = inputCount > outputCount ? inputCount : outputCount;
        for (int32_t i = 0; i < count; ++i) distinctBuffers[size_t(i)] = inputs[i];
        distinct = size_t(count);
        for (int32_t i = 0; i < inputCount; ++i) bufferNumbers[size_t(i)] = static_cast<uint16_t>(i);
        for (int32_t i = 0; i < outputCount; ++i) bufferNumbers[size_t(inputCount + i)] = static_cast<uint16_t>(i);
    } else {
        for (int32_t i = 0; i < inputCount; ++i) bufferNumbers[size_t(i)] = numberOf(inputs[i]);
        for (int32_t i = 0; i < outputCount; ++i) bufferNumbers[size_t(inputCount + i)] = numberOf(outputs[i]);
    }
    const size_t bufferBytes = size_t(frames) * sampleBytes;
    if (!ensureAudioArea(channel, distinct * bufferBytes)) {
        lose(true);
        return;
    }
    uint8_t* area = audio.data();
    for (size_t n = 0; n < distinct; ++n) {
        if (distinctBuffers[n])
            std::memcpy(area + n * bufferBytes, distinctBuffers[n], bufferBytes);
        else
            std::memset(area + n * bufferBytes, 0, bufferBytes);
    }

    Message& request = channel.message();
    request = {};
    request.call = static_cast<uint32_t>(call);
    uint32_t base = turn.base;
    attachPending(channel, request, base);
    const uint32_t numbersBytes = static_cast<uint32_t>(inputCount + outputCount) * 2;
    if (sizeof(ProcessRecord) + numbersBytes > channelDataBytes - base) return;
    request.dataOffset = base;
    request.dataSize = static_cast<uint32_t>(sizeof(ProcessRecord)) + numbersBytes;
    const ProcessRecord record{frames, inputCount, outputCount, static_cast<int32_t>(distinct)};
    std::memcpy(channel.data() + base, &record, sizeof record);
    std::memcpy(channel.data() + base + sizeof record, bufferNumbers.data(), numbersBytes);
    if (!converse(channel, limits.processMs, true)) return;

    for (int32_t i = 0; i < outputCount; ++i)
        if (outputs[i]) std::memcpy(outputs[i], area + bufferNumbers[size_t(inputCount + i)] * bufferBytes, bufferBytes);
}

void BridgeClient::setParameter(int32_t index, float value) {
    if (lost.load()) return;
    Turn turn(*this, false);
    if (turn.onAudio && !turn.nested) {
        // Goes with the streaming thread's next request.
        if (pendingChangeCount < pendingChanges.size()) {
            pendingChanges[pendingChangeCount++] = ParameterChangeRecord{index, value};
            return;
        }
    }
    Channel& channel = *turn.channel;
    uint32_t base = turn.base;
    Message& request = channel.message();
    request = {};
    request.call = static_cast<uint32_t>(Call::setParameter);
    request.index = index;
    request.opt = value;
    if (turn.onAudio) attachPending(channel, request, base);
    request.dataOffset = base;
    converse(channel, limits.otherMs, turn.onAudio);
}

float BridgeClient::getParameter(int32_t index) {
    if (lost.load()) return 0.0f;
    Turn turn(*this, false);
    Channel& channel = *turn.channel;
    uint32_t base = turn.base;
    Message& request = channel.message();
    request = {};
    request.call = static_cast<uint32_t>(Call::getParameter);
    request.index = index;
    if (turn.onAudio) attachPending(channel, request, base);
    request.dataOffset = base;
    if (!converse(channel, limits.otherMs, turn.onAudio)) return 0.0f;
    return channel.message().floatResult;
}

}  // namespace ambrelink::bridge
