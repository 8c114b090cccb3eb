// The adapter's side of a bridge: starting and ending the process, the
// conversations, and the answers to what the plug-in asks of its host.
#include "bridge/bridge_client.h"

#include <cstring>
#include <new>

#include "bridge/crossing.h"
#include "vsthost/host_callback.h"
#include "vsthost/vst_host.h"

namespace ambrelink::bridge {
namespace {

constexpr size_t initialAudioBytes = 1 << 20;
constexpr uint32_t quitMilliseconds = 2000;
constexpr size_t maxWaitingEvents = 4096;
constexpr size_t maxWaitingChanges = 4096;

}  // namespace

thread_local BridgeClient::Conversation* BridgeClient::innermost = nullptr;

BridgeClient::BridgeClient(VstHost& owner) : host(owner) {
    proxy.object = this;
    pendingEvents.resize(maxWaitingEvents);
    pendingChanges.resize(maxWaitingChanges);
    bufferNumbers.resize(2 * maxProcessChannels);
    distinctBuffers.resize(2 * maxProcessChannels);
}

BridgeClient::~BridgeClient() {
    stopping.store(true);
    if (bridgeProcess.running() && !lost.load()) {
        std::unique_lock<std::recursive_mutex> hold(controlLock);
        Channel& control = channels[controlChannel];
        control.message() = {};
        control.message().call = static_cast<uint32_t>(Call::quit);
        ExchangeLimits quick;
        quick.timeoutMs = quitMilliseconds;
        quick.style = styleForThisThread();
        if (exchange(control, *this, quick) == WaitResult::posted) bridgeProcess.waitForEnd(quitMilliseconds);
    }
    if (bridgeProcess.running()) bridgeProcess.terminate();
    if (listener.joinable()) {
        channels[callbackChannel].wakeOwnWaiter();
        listener.join();
    }
}

bool BridgeClient::start(const char* program, const BridgeTimeouts& timeouts) {
    limits = timeouts;
    region = SharedMemory::create(regionBytes);
    audio = SharedMemory::create(initialAudioBytes, static_cast<size_t>(audioReserveBytes));
    if (!region.valid() || !audio.valid()) return false;
    auto* header = reinterpret_cast<RegionHeader*>(region.data());
    header->magic = regionMagic;
    header->version = protocolVersion;
    header->regionBytes = regionBytes;
    header->audioBytes = static_cast<uint32_t>(audio.size());
    if (!bridgeProcess.prepare(*header)) return false;
    for (uint32_t i = 0; i < channelCount; ++i)
        channels[i].attach(region.data(), i, true, bridgeProcess.event(i, true), bridgeProcess.event(i, false), &bridgeProcess.watch());
    if (!bridgeProcess.start(program, region, audio)) return false;
    listener = std::thread([this] { listen(); });
    return true;
}

BridgedPlugin::Opened BridgeClient::open(const char* libraryPath) {
    std::unique_lock<std::recursive_mutex> hold(controlLock);
    Channel& control = channels[controlChannel];
    Message& request = control.message();
    request = {};
    request.call = static_cast<uint32_t>(Call::openPlugin);
    const size_t length = std::strlen(libraryPath);
    if (length + 1 > Channel::capacity()) return Opened::noLibrary;
    std::memcpy(control.data(), libraryPath, length + 1);
    request.dataSize = static_cast<uint32_t>(length + 1);
    if (!converse(control, limits.otherMs, false)) return Opened::failed;
    switch (static_cast<OpenStatus>(control.message().status)) {
    case OpenStatus::opened: return Opened::plugin;
    case OpenStatus::noEntryPoint: return Opened::noEntryPoint;
    case OpenStatus::noRecord: return Opened::noRecord;
    case OpenStatus::noLibrary:
    default: return Opened::noLibrary;
    }
}

bool BridgeClient::converse(Channel& channel, uint32_t timeoutMs, bool spin) {
    if (lost.load()) return false;
    ExchangeLimits waits;
    waits.timeoutMs = timeoutMs;
    waits.spin = spin;
    waits.style = styleForThisThread();
    const WaitResult result = exchange(channel, *this, waits);
    if (result != WaitResult::posted) {
        // Ended, or it does not answer: either way it is of no more use.
        lose(true);
        return false;
    }
    const Message& reply = channel.message();
    followRecord(reply.effect);
    if (reply.status == static_cast<uint32_t>(ReplyStatus::faulted)) {
        lose(false);
        return false;
    }
    // An answer whose data lies outside the channel is no answer.
    if (!channel.dataInBounds(reply)) {
        lose(true);
        return false;
    }
    return reply.status == static_cast<uint32_t>(ReplyStatus::done);
}

void BridgeClient::lose(bool endProcess) {
    if (stopping.load()) return;
    if (endProcess) bridgeProcess.terminate();
    if (!lost.exchange(true)) host.bridgedPluginFaulted();
}

namespace {

// Counts from the bridge size what the host allocates and how often it
// asks: kept within what any real plug-in has.
constexpr int32_t mostPrograms = 1 << 16;
constexpr int32_t mostParameters = 1 << 16;

int32_t within(int32_t value, int32_t most) { return value < 0 ? 0 : value > most ? most : value; }

}  // namespace

void BridgeClient::followRecord(const EffectFields& fields) {
    if (fields.magic == 0 && fields.functions == 0) return;  // no record (yet, or any more)
    auto follow = [](int32_t& member, int32_t value) {
        if (member != value) std::atomic_ref<int32_t>(member).store(value, std::memory_order_relaxed);
    };
    follow(proxy.magic, fields.magic);
    follow(proxy.numPrograms, within(fields.numPrograms, mostPrograms));
    follow(proxy.numParams, within(fields.numParams, mostParameters));
    // The host sized its channel lists from the first counts; later ones
    // would take the calls past them.
    if (!processedOnce.load(std::memory_order_relaxed)) {
        follow(proxy.numInputs, within(fields.numInputs, maxProcessChannels));
        follow(proxy.numOutputs, within(fields.numOutputs, maxProcessChannels));
    }
    follow(proxy.flags, fields.flags);
    follow(proxy.initialDelay, fields.initialDelay);
    follow(proxy.uniqueID, fields.uniqueID);
    follow(proxy.version, fields.version);
    proxy.ioRatio = fields.ioRatio;
    // The functions the host may call: only those the plug-in has.
    proxy.dispatcher = (fields.functions & hasDispatcher) ? &BridgeClient::dispatcherCall : nullptr;
    proxy.process = (fields.functions & hasProcess) ? &BridgeClient::processCall : nullptr;
    proxy.setParameter = (fields.functions & hasSetParameter) ? &BridgeClient::setParameterCall : nullptr;
    proxy.getParameter = (fields.functions & hasGetParameter) ? &BridgeClient::getParameterCall : nullptr;
    proxy.processReplacing = (fields.functions & hasProcessReplacing) ? &BridgeClient::processReplacingCall : nullptr;
    proxy.processDoubleReplacing =
        (fields.functions & hasProcessDoubleReplacing) ? &BridgeClient::processDoubleCall : nullptr;
}

void BridgeClient::listen() {
    Channel& channel = channels[callbackChannel];
    for (;;) {
        const WaitResult result = channel.waitForPeer(waitForever, false, WaitStyle::quiet);
        if (stopping.load()) return;
        if (result != WaitResult::posted) {
            // The bridge ended while nothing else waited on it.
            lose(false);
            return;
        }
        serve(channel, nestedBaseAfter(channel.message()));
        channel.message().call = static_cast<uint32_t>(Call::reply);
        channel.post();
    }
}

void BridgeClient::serve(Channel& channel, uint32_t nestedBase) {
    const Message request = channel.message();
    followRecord(request.effect);
    Message& reply = channel.message();
    reply = {};
    reply.dataOffset = request.dataOffset <= channelDataBytes ? request.dataOffset : 0;
    reply.status = static_cast<uint32_t>(ReplyStatus::refused);
    if (request.call != static_cast<uint32_t>(Call::hostCallback) || !channel.dataInBounds(request)) return;

    PointerKind kind = callbackPointer(request.opcode);
    uint8_t* data = channel.data() + request.dataOffset;
    void* pointer = nullptr;
    char text[textBytes] = {};
    std::vector<uint8_t> eventList;
    switch (kind) {
    case PointerKind::textIn:
        if (!request.dataSize || !std::memchr(data, 0, request.dataSize)) return;
        pointer = data;
        break;
    case PointerKind::textOut:
        pointer = text;
        break;
    case PointerKind::events: {
        const uint32_t count = request.dataSize / sizeof(EventRecord);
        eventList.assign(sizeof(VstEvents) + count * sizeof(VstEvent*), 0);
        auto* list = reinterpret_cast<VstEvents*>(eventList.data());
        list->numEvents = static_cast<int32_t>(count);
        for (uint32_t i = 0; i < count; ++i)
            list->events[i] = reinterpret_cast<VstEvent*>(data + i * sizeof(EventRecord));
        pointer = list;
        break;
    }
    default:
        break;
    }

    Conversation here{this, &channel, nestedBase, innermost};
    innermost = &here;
    AEffect* effect = request.pointerValue ? &proxy : nullptr;
    const intptr_t answer = hostCallback(effect, request.opcode, request.index, static_cast<intptr_t>(request.value),
                                         pointer, request.opt);
    innermost = here.outer;

    reply = {};
    reply.dataOffset = request.dataOffset;
    reply.status = static_cast<uint32_t>(ReplyStatus::done);
    reply.result = answer;
    uint8_t* out = channel.data() + reply.dataOffset;
    const uint32_t room = channelDataBytes - reply.dataOffset;
    if (callbackAnswersTimeInfo(request.opcode)) {
        reply.result = answer ? 1 : 0;
        if (answer && room >= timeInfoBytes) {
            std::memcpy(out, reinterpret_cast<const void*>(answer), timeInfoBytes);
            reply.dataSize = timeInfoBytes;
        }
    } else if (kind == PointerKind::textOut && answer) {
        const size_t length = strnlen(text, textBytes - 1) + 1;
        if (length <= room) {
            std::memcpy(out, text, length);
            reply.dataSize = static_cast<uint32_t>(length);
        }
    }
}

}  // namespace ambrelink::bridge
