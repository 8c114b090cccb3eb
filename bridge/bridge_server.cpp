// The bridge's serving of the adapter's requests: loading the plug-in,
// its dispatcher with each request's pointer argument rebuilt on this
// side, parameters, processing, and payloads in pieces. Everything that
// arrives is checked against the region before it is used.
#include "bridge/bridge_server.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "bridge/crossing.h"
#include "vsthost/fault_guard.h"
#include "vsthost/plugin_entry_point.h"

namespace ambrelink::bridge {
namespace {

BridgeServer* theServer = nullptr;

// The channel this thread is serving now, and where data of the requests it
// sends from inside begins; none on a thread that serves nothing.
thread_local Channel* servingChannel = nullptr;
thread_local uint32_t servingBase = 0;

constexpr uint32_t maxEvents = channelDataBytes / sizeof(EventRecord);

// A text that ends inside the message's data.
const char* textIn(Channel& channel, const Message& message) {
    if (!channel.dataInBounds(message) || message.dataSize == 0) return nullptr;
    const char* text = reinterpret_cast<const char*>(channel.data() + message.dataOffset);
    return std::memchr(text, 0, message.dataSize) ? text : nullptr;
}

// What a plug-in wrote into a text buffer that started as `fill` bytes:
// the length up to the last byte it changed (0: it wrote nothing).
uint32_t writtenLength(const uint8_t* buffer, uint32_t size, uint8_t fill) {
    uint32_t length = size;
    while (length > 0 && buffer[length - 1] == fill) --length;
    return length;
}

constexpr uint8_t untouched = 0xA5;

}  // namespace

struct BridgeServer::Context {
    Channel* previousChannel;
    uint32_t previousBase;
    Context(Channel* channel, uint32_t base) : previousChannel(servingChannel), previousBase(servingBase) {
        servingChannel = channel;
        servingBase = base;
    }
    ~Context() {
        servingChannel = previousChannel;
        servingBase = previousBase;
    }
};

Channel* BridgeServer::currentChannel() { return servingChannel; }
uint32_t BridgeServer::currentBase() { return servingBase; }

bool BridgeServer::attach(uint64_t regionToken, uint64_t audioToken, intptr_t hostWatch) {
    region = SharedMemory::open(regionToken, regionBytes);
    if (!region.valid()) return false;
    auto* header = reinterpret_cast<RegionHeader*>(region.data());
    if (header->magic != regionMagic || header->version != protocolVersion || header->regionBytes != regionBytes)
        return false;
#ifdef _WIN32
    host.handle = static_cast<intptr_t>(header->hostProcessHandle);
    (void)hostWatch;
#else
    host.handle = hostWatch;
#endif
    for (uint32_t i = 0; i < channelCount; ++i)
        channels[i].attach(region.data(), i, false, static_cast<intptr_t>(header->eventHandles[i][0]),
                           static_cast<intptr_t>(header->eventHandles[i][1]), &host);
    audio = SharedMemory::open(audioToken, header->audioBytes, static_cast<size_t>(audioReserveBytes));
    if (!audio.valid()) return false;
    eventListMemory.assign(sizeof(VstEvents) + maxEvents * sizeof(VstEvent*), 0);
    inputPointers.assign(maxProcessChannels, nullptr);
    outputPointers.assign(maxProcessChannels, nullptr);
    timeInfo.sampleRate = 44100.0;
    theServer = this;
    return true;
}

int BridgeServer::run() {
    mainThread = GetCurrentThreadId();
    auto* header = reinterpret_cast<RegionHeader*>(region.data());
    std::thread audioThread([this] { serveAudio(); });
    header->bridgeReady.store(1, std::memory_order_release);
    Channel& control = channels[controlChannel];
    while (!quitting.load()) {
        waitForControlRequest();
        if (quitting.load()) break;
        serve(control, nestedBaseAfter(control.message()));
        control.message().call = static_cast<uint32_t>(Call::reply);
        control.post();
    }
    // The audio thread may be anywhere (inside the plug-in, say): the
    // process ends here, without running destructors under its feet.
    audioThread.detach();
    if (module && !crashed.load()) FreeLibrary(module);
    std::fflush(nullptr);
    _exit(0);
}

void BridgeServer::serveAudio() {
    Channel& channel = channels[audioChannel];
    for (;;) {
        if (channel.waitForPeer(waitForever, true, WaitStyle::quiet) != WaitResult::posted) endBecauseHostIsGone();
        serve(channel, nestedBaseAfter(channel.message()));
        channel.message().call = static_cast<uint32_t>(Call::reply);
        channel.post();
    }
}

void BridgeServer::serve(Channel& channel, uint32_t nestedBase) {
    Context context(&channel, nestedBase);
    const Message request = channel.message();
    if (request.parameterCount) applyWaitingChanges(channel, request);
    if (request.eventCount) deliverEvents(channel, request);
    serveRequest(channel, request);
    Message& reply = channel.message();
    reply.eventCount = 0;
    reply.parameterCount = 0;
    fillEffectFields(reply.effect);
}

namespace {

// Starts the reply in the slot, at the request's own place in the data area.
Message& startReply(Channel& channel, const Message& request, ReplyStatus status, int64_t result = 0) {
    Message& reply = channel.message();
    reply = {};
    reply.status = static_cast<uint32_t>(status);
    reply.result = result;
    reply.dataOffset = request.dataOffset <= channelDataBytes ? request.dataOffset : 0;
    return reply;
}

}  // namespace

void BridgeServer::serveRequest(Channel& channel, const Message& request) {
    const auto call = static_cast<Call>(request.call);
    switch (call) {
    case Call::quit:
        quitting.store(true);
        startReply(channel, request, ReplyStatus::done);
        return;
    case Call::openPlugin: return openPlugin(channel, request);
    case Call::putPiece: return putPiece(channel, request);
    case Call::getPiece:
        startReply(channel, request, ReplyStatus::done);
        return chunkPiece(channel, static_cast<uint64_t>(request.value), request.dataOffset);
    case Call::attachAudio: return attachAudio(channel, request);
    default: break;
    }
    if (!effect || crashed.load()) {
        startReply(channel, request, crashed.load() ? ReplyStatus::faulted : ReplyStatus::refused);
        return;
    }
    AEffect* plugin = effect;
    switch (call) {
    case Call::dispatch:
        return dispatch(channel, request);
    case Call::setParameter: {
        auto body = [&] { plugin->setParameter(plugin, request.index, request.opt); };
        const bool finished = !plugin->setParameter || guarded(body);
        startReply(channel, request, finished ? ReplyStatus::done : ReplyStatus::faulted);
        return;
    }
    case Call::getParameter: {
        float value = 0.0f;
        auto body = [&] { value = plugin->getParameter(plugin, request.index); };
        const bool finished = !plugin->getParameter || guarded(body);
        startReply(channel, request, finished ? ReplyStatus::done : ReplyStatus::faulted).floatResult = value;
        return;
    }
    case Call::setParameters:
        return setParameters(channel, request);
    case Call::process:
    case Call::processReplacing:
    case Call::processDoubleReplacing:
        return process(channel, request);
    default:
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
}

void BridgeServer::fillEffectFields(EffectFields& fields) const {
    fields = {};
    const AEffect* plugin = crashed.load() ? nullptr : effect;
    if (!plugin) return;
    fields.magic = plugin->magic;
    fields.numPrograms = plugin->numPrograms;
    fields.numParams = plugin->numParams;
    fields.numInputs = plugin->numInputs;
    fields.numOutputs = plugin->numOutputs;
    fields.flags = plugin->flags;
    fields.initialDelay = plugin->initialDelay;
    fields.uniqueID = plugin->uniqueID;
    fields.version = plugin->version;
    fields.ioRatio = plugin->ioRatio;
    fields.functions = (plugin->dispatcher ? hasDispatcher : 0u) | (plugin->process ? hasProcess : 0u) |
                       (plugin->setParameter ? hasSetParameter : 0u) | (plugin->getParameter ? hasGetParameter : 0u) |
                       (plugin->processReplacing ? hasProcessReplacing : 0u) |
                       (plugin->processDoubleReplacing ? hasProcessDoubleReplacing : 0u);
}

void BridgeServer::openPlugin(Channel& channel, const Message& request) {
    const char* path = textIn(channel, request);
    if (!path || module) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    const std::string libraryPath(path);
    auto answer = [&](OpenStatus status) {
        Message& reply = startReply(channel, request, ReplyStatus::done);
        reply.status = static_cast<uint32_t>(status);
    };
    module = LoadLibraryA(libraryPath.c_str());
    if (!module) return answer(OpenStatus::noLibrary);
    VstPluginEntryProc entry = findPluginEntry(module);
    if (!entry) {
        FreeLibrary(module);
        module = nullptr;
        return answer(OpenStatus::noEntryPoint);
    }
    AEffect* record = nullptr;
    auto body = [&] { record = entry(&BridgeServer::pluginCallback); };
    if (!guarded(body)) {
        startReply(channel, request, ReplyStatus::faulted);
        return;
    }
    effect = record;
    answer(record ? OpenStatus::opened : OpenStatus::noRecord);
}

VstEvents* BridgeServer::eventsFrom(const uint8_t* records, uint32_t count) {
    auto* list = reinterpret_cast<VstEvents*>(eventListMemory.data());
    list->numEvents = static_cast<int32_t>(count);
    list->reserved = 0;
    for (uint32_t i = 0; i < count; ++i)
        list->events[i] = reinterpret_cast<VstEvent*>(const_cast<uint8_t*>(records) + i * sizeof(EventRecord));
    return list;
}

void BridgeServer::deliverEvents(Channel& channel, const Message& request) {
    const uint32_t count = request.eventCount;
    const uint64_t end = uint64_t(request.eventOffset) + uint64_t(count) * sizeof(EventRecord);
    if (!effect || crashed.load() || count > maxEvents || end > channelDataBytes || request.eventOffset % 8) return;
    VstEvents* list = eventsFrom(channel.data() + request.eventOffset, count);
    AEffect* plugin = effect;
    auto body = [&] { plugin->dispatcher(plugin, effProcessEvents, 0, 0, list, 0.0f); };
    guarded(body);
}

void BridgeServer::applyWaitingChanges(Channel& channel, const Message& request) {
    const uint32_t count = request.parameterCount;
    const uint64_t end = uint64_t(request.parameterOffset) + uint64_t(count) * sizeof(ParameterChangeRecord);
    if (!effect || crashed.load() || !effect->setParameter || end > channelDataBytes || request.parameterOffset % 8)
        return;
    const auto* changes = reinterpret_cast<const ParameterChangeRecord*>(channel.data() + request.parameterOffset);
    AEffect* plugin = effect;
    auto body = [&] {
        for (uint32_t i = 0; i < count; ++i) plugin->setParameter(plugin, changes[i].index, changes[i].value);
    };
    guarded(body);
}

void BridgeServer::waitForAudioIdle() {
    // A processing call still running when the host closes the plug-in (it
    // let go of the filter while it streamed) finishes first, for a while.
    for (int waited = 0; audioBusy.load() && waited < 2000; ++waited) Sleep(1);
}

void BridgeServer::dispatch(Channel& channel, const Message& request) {
    const int32_t opcode = request.opcode;
    PointerKind kind = dispatcherPointer(opcode);
    if (kind == PointerKind::unknown) kind = PointerKind::none;  // the adapter sends those only without a pointer
    if (!channel.dataInBounds(request)) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    uint8_t* data = channel.data() + request.dataOffset;
    const uint32_t dataSize = request.dataSize;
    const intptr_t value = static_cast<intptr_t>(request.value);

    void* pointer = nullptr;
    uint8_t text[textBytes];
    void* handedOut = nullptr;
    bool malformed = false;
    switch (kind) {
    case PointerKind::textIn:
        pointer = const_cast<char*>(textIn(channel, request));
        malformed = !pointer;
        break;
    case PointerKind::textOut:
        std::memset(text, untouched, sizeof text);
        pointer = text;
        break;
    case PointerKind::chunkIn:
        if (request.pointerValue) {  // sent in pieces beforehand
            malformed = request.value < 0 || static_cast<uint64_t>(request.value) != staged.size();
            pointer = staged.data();
        } else {
            malformed = request.value < 0 || static_cast<uint64_t>(request.value) > dataSize;
            pointer = data;
        }
        break;
    case PointerKind::chunkOut:
    case PointerKind::rectOut:
        pointer = &handedOut;
        break;
    case PointerKind::events:
        malformed = dataSize % sizeof(EventRecord) || dataSize / sizeof(EventRecord) > maxEvents;
        if (!malformed) pointer = eventsFrom(data, dataSize / sizeof(EventRecord));
        break;
    default:
        break;
    }
    if (malformed) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }

    AEffect* plugin = effect;
    intptr_t answer = 0;
    bool finished;
    if (kind == PointerKind::window) {
        answer = openEditor(static_cast<int64_t>(request.pointerValue), request.index, value, request.opt);
        finished = !crashed.load();
    } else {
        if (opcode == effClose) waitForAudioIdle();
        auto body = [&] { answer = plugin->dispatcher(plugin, opcode, request.index, value, pointer, request.opt); };
        finished = guarded(body);
        if (opcode == effEditClose) closeEditor();
        if (opcode == effClose) effect = nullptr;  // plug-ins free their record as they close
    }
    if (!finished) {
        startReply(channel, request, ReplyStatus::faulted);
        return;
    }

    Message& reply = startReply(channel, request, ReplyStatus::done, answer);
    uint8_t* out = channel.data() + reply.dataOffset;
    const uint32_t room = channelDataBytes - reply.dataOffset;
    switch (kind) {
    case PointerKind::textOut: {
        const uint32_t length = writtenLength(text, sizeof text, untouched);
        if (length <= room) {
            std::memcpy(out, text, length);
            reply.dataSize = length;
        }
        break;
    }
    case PointerKind::chunkOut:
        lastChunk = static_cast<const uint8_t*>(handedOut);
        lastChunkSize = answer > 0 && answer <= INT32_MAX ? static_cast<uint32_t>(answer) : 0;
        reply.pointerValue = lastChunk ? 1 : 0;
        chunkPiece(channel, 0, reply.dataOffset);  // the first piece comes with the answer
        break;
    case PointerKind::rectOut:
        reply.pointerValue = handedOut ? 1 : 0;
        if (handedOut && room >= rectBytes) {
            auto copy = [&] { std::memcpy(out, handedOut, rectBytes); };
            if (guarded(copy))
                reply.dataSize = rectBytes;
            else
                reply.status = static_cast<uint32_t>(ReplyStatus::faulted);
        }
        break;
    default:
        break;
    }
}

void BridgeServer::chunkPiece(Channel& channel, uint64_t from, uint32_t base) {
    Message& reply = channel.message();
    reply.dataOffset = base;
    reply.dataSize = 0;
    if (!lastChunk || from >= lastChunkSize || base >= channelDataBytes) return;
    const uint64_t left = lastChunkSize - from;
    const uint32_t room = channelDataBytes - base;
    const uint32_t piece = left < room ? static_cast<uint32_t>(left) : room;
    const uint8_t* source = lastChunk + from;
    uint8_t* out = channel.data() + base;
    // The plug-in's chunk may be shorter than it said.
    auto copy = [&] { std::memcpy(out, source, piece); };
    if (!guarded(copy)) {
        reply.status = static_cast<uint32_t>(ReplyStatus::faulted);
        return;
    }
    reply.dataSize = piece;
}

void BridgeServer::putPiece(Channel& channel, const Message& request) {
    // value: where the piece goes; pointerValue: the whole payload's size.
    if (!channel.dataInBounds(request) || request.value < 0 || request.pointerValue > INT32_MAX) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    const uint64_t at = static_cast<uint64_t>(request.value);
    if (at == 0) {
        try {
            staged.assign(static_cast<size_t>(request.pointerValue), 0);
        } catch (const std::bad_alloc&) {
            staged.clear();
            startReply(channel, request, ReplyStatus::refused);
            return;
        }
    }
    if (at > staged.size() || request.dataSize > staged.size() - at) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    std::memcpy(staged.data() + at, channel.data() + request.dataOffset, request.dataSize);
    startReply(channel, request, ReplyStatus::done);
}

void BridgeServer::attachAudio(Channel& channel, const Message& request) {
    const auto bytes = static_cast<uint64_t>(request.value);
    bool attached;
#ifdef _WIN32
    SharedMemory larger = SharedMemory::open(request.pointerValue, static_cast<size_t>(bytes));
    attached = larger.valid();
    // Processing runs only on the audio thread, which asks for this itself.
    if (attached) audio = std::move(larger);
#else
    attached = audio.adoptSize(static_cast<size_t>(bytes));
#endif
    startReply(channel, request, attached ? ReplyStatus::done : ReplyStatus::refused);
}

void BridgeServer::setParameters(Channel& channel, const Message& request) {
    if (!channel.dataInBounds(request) || request.dataSize % sizeof(ParameterChangeRecord)) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    const uint32_t count = request.dataSize / sizeof(ParameterChangeRecord);
    const auto* changes = reinterpret_cast<const ParameterChangeRecord*>(channel.data() + request.dataOffset);
    AEffect* plugin = effect;
    bool finished = true;
    if (plugin->setParameter) {
        auto body = [&] {
            for (uint32_t i = 0; i < count; ++i) plugin->setParameter(plugin, changes[i].index, changes[i].value);
        };
        finished = guarded(body);
    }
    startReply(channel, request, finished ? ReplyStatus::done : ReplyStatus::faulted);
}

void BridgeServer::process(Channel& channel, const Message& request) {
    const auto call = static_cast<Call>(request.call);
    if (!channel.dataInBounds(request) || request.dataSize < sizeof(ProcessRecord)) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    ProcessRecord record;
    std::memcpy(&record, channel.data() + request.dataOffset, sizeof record);
    const uint64_t numbersBytes = (uint64_t(uint32_t(record.inputCount)) + uint32_t(record.outputCount)) * 2;
    const size_t sampleBytes = call == Call::processDoubleReplacing ? sizeof(double) : sizeof(float);
    if (record.frames < 0 || record.inputCount < 0 || record.outputCount < 0 || record.bufferCount < 0 ||
        record.inputCount > maxProcessChannels || record.outputCount > maxProcessChannels ||
        numbersBytes > request.dataSize - sizeof record ||
        uint64_t(record.bufferCount) * uint64_t(record.frames) * sampleBytes > audio.size()) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }
    const uint8_t* numbers = channel.data() + request.dataOffset + sizeof record;
    uint8_t* samples = audio.data();
    auto pointerTo = [&](uint32_t n, void*& pointer) {
        uint16_t number;
        std::memcpy(&number, numbers + 2 * n, 2);
        if (number >= record.bufferCount) return false;
        pointer = samples + size_t(number) * size_t(record.frames) * sampleBytes;
        return true;
    };
    bool wellFormed = true;
    for (int32_t i = 0; i < record.inputCount; ++i) wellFormed &= pointerTo(uint32_t(i), inputPointers[size_t(i)]);
    for (int32_t i = 0; i < record.outputCount; ++i)
        wellFormed &= pointerTo(uint32_t(record.inputCount + i), outputPointers[size_t(i)]);
    if (!wellFormed) {
        startReply(channel, request, ReplyStatus::refused);
        return;
    }

    AEffect* plugin = effect;
    const int32_t frames = record.frames;
    bool finished = true;
    audioBusy.fetch_add(1);
    if (call == Call::processDoubleReplacing) {
        if (plugin->processDoubleReplacing) {
            auto** in = reinterpret_cast<double**>(inputPointers.data());
            auto** out = reinterpret_cast<double**>(outputPointers.data());
            auto body = [&] { plugin->processDoubleReplacing(plugin, in, out, frames); };
            finished = guarded(body);
        }
    } else {
        AEffectProcessProc function = call == Call::process ? plugin->process : plugin->processReplacing;
        if (function) {
            auto** in = reinterpret_cast<float**>(inputPointers.data());
            auto** out = reinterpret_cast<float**>(outputPointers.data());
            auto body = [&] { function(plugin, in, out, frames); };
            finished = guarded(body);
        }
    }
    audioBusy.fetch_sub(1);
    startReply(channel, request, finished ? ReplyStatus::done : ReplyStatus::faulted);
}

intptr_t VSTCALLBACK BridgeServer::pluginCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                                  void* ptr, float opt) {
    BridgeServer* server = theServer;
    if (!server) return 0;
    return server->askHost(effect, opcode, index, value, ptr, opt);
}

}  // namespace ambrelink::bridge
