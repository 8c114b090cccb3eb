// What the adapter and a bridge process share: the layout of the region of
// memory both map, and the messages they exchange through it. Both sides
// include this header, and a 64-bit adapter talks to a 32-bit bridge (and
// the other way round), so every field has a fixed width, no pointer or
// pointer-sized member appears, and every layout is pinned by the asserts
// at the end.
//
// The region holds a header and three channels. A channel carries one
// conversation at a time between one thread on each side: a request, then
// its reply; in between, the side serving the request may send requests of
// its own back (a plug-in asking for the time from inside its processing),
// and those are served the same way, to any depth. Each channel has one
// message slot, written by whichever side has the turn, and a data area
// whose nested messages stack up one after the other.
//
//   control   the adapter's requests from any thread but the streaming one,
//             served by the bridge's main (window) thread;
//   audio     the streaming thread's requests (processing, the events that
//             go with it, parameter runs), served by the bridge's audio
//             thread: one round trip per buffer;
//   callbacks requests the plug-in makes on a thread that is serving
//             nothing (its editor, its own threads), served by a thread of
//             the adapter that listens for them.
//
// Samples travel in a separate area (AudioArea), which the adapter makes
// larger when a longer block needs it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ambrelink::bridge {

constexpr uint32_t regionMagic = 0x4C425241;  // "ARBL" read little-endian
constexpr uint32_t protocolVersion = 1;

// One direction's wake-up word: the poster bumps `sequence`; a waiter that
// has gone to sleep in the kernel says so in `sleeping`, so the poster makes
// the (costly) wake-up call only when someone waits in the kernel.
struct alignas(64) SignalWord {
    std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> sleeping;
    uint32_t reserved[14];
};

// What a message asks for.
enum class Call : uint32_t {
    none = 0,
    // From the adapter.
    openPlugin = 1,  // data: the library path; reply: OpenStatus in status, the record
    dispatch = 2,  // the plug-in's dispatcher; the pointer argument by the opcode's kind
    setParameter = 3,
    getParameter = 4,
    setParameters = 5,  // data: ParameterChangeRecord[count], count in index
    process = 6,  // accumulating processing: data ProcessRecord
    processReplacing = 7,
    processDoubleReplacing = 8,
    putPiece = 9,  // data: a piece of a payload the next request uses, at value
    getPiece = 10,  // reply data: a piece of the last reply's payload, from value
    attachAudio = 11,  // a new audio area: pointerValue its handle, value its size
    editorWindow = 12,  // the editor's parent window went away: index 1 / moved
    quit = 13,
    // From the bridge.
    hostCallback = 20,  // the plug-in's audioMaster request
    // Either way.
    reply = 30,
};

// How a request ended, in a reply's `status`.
enum class ReplyStatus : uint32_t {
    done = 0,
    faulted = 1,  // the plug-in raised a processor fault; it is switched off
    refused = 2,  // the request was malformed or did not fit; nothing was called
};

// The answer to openPlugin.
enum class OpenStatus : uint32_t {
    opened = 0,  // `effect` describes the record the entry function gave
    noLibrary = 1,  // the library did not load
    noEntryPoint = 2,  // none of the entry exports
    noRecord = 3,  // the entry function returned null
};

// The plug-in record's members that the adapter reads, sent with every
// reply so the adapter's stand-in record follows changes the plug-in makes
// (a parameter count that grows, say).
struct EffectFields {
    int32_t magic;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    int32_t initialDelay;
    int32_t uniqueID;
    int32_t version;
    float ioRatio;
    uint32_t functions;  // EffectFunction bits: which function members are set
    uint32_t reserved;
};

enum EffectFunction : uint32_t {
    hasDispatcher = 1u << 0,
    hasProcess = 1u << 1,
    hasSetParameter = 1u << 2,
    hasGetParameter = 1u << 3,
    hasProcessReplacing = 1u << 4,
    hasProcessDoubleReplacing = 1u << 5,
};

// The one message slot of a channel.
struct Message {
    uint32_t call;  // Call
    int32_t opcode;
    int32_t index;
    uint32_t status;  // replies: ReplyStatus (OpenStatus for openPlugin)
    int64_t value;
    int64_t result;
    uint64_t pointerValue;  // a window handle, a new area's handle: values, never pointers
    float opt;
    float floatResult;
    uint32_t dataOffset;  // where this message's data starts in the channel's data area
    uint32_t dataSize;
    // Audio channel: parameter changes (ParameterChangeRecord) and events
    // (EventRecord) that waited for this request, applied before it, in
    // that order.
    uint32_t eventCount;
    uint32_t eventOffset;
    uint32_t parameterCount;
    uint32_t parameterOffset;
    EffectFields effect;  // replies: the record after the call
};

struct alignas(64) ChannelHeader {
    SignalWord toBridge;
    SignalWord toHost;
    Message message;
};

// One of the samples buffers of a processing call: where it lies in the
// audio area, in samples of the call's width from the area's start.
struct ProcessRecord {
    int32_t frames;
    int32_t inputCount;
    int32_t outputCount;
    int32_t bufferCount;  // distinct buffers; inputs and outputs name them by number
    // Then inputCount + outputCount uint16 buffer numbers; buffer n lies at
    // n * frames samples. The same number for an input and an output is the
    // same memory on both sides, as the caller's pointers were.
};

constexpr int32_t maxProcessChannels = 512;

struct ParameterChangeRecord {
    int32_t index;
    float value;
};

// One VST 2 event as it crosses (the 32-byte layout is the same for both
// widths). Only MIDI events cross; others carry pointers of the sender.
struct EventRecord {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    uint8_t data[16];
};

// The time record handed back for audioMasterGetTime: the same 88 bytes on
// both widths.
constexpr uint32_t timeInfoBytes = 88;

// The editor's rectangle of effEditGetRect (four int16: top, left, bottom, right).
constexpr uint32_t rectBytes = 8;

// Room for the texts a plug-in writes into a host's buffer: far beyond the
// VST 2 limits, as plug-ins write past them; replies longer than this are
// cut and ended.
constexpr uint32_t textBytes = 256;

// The region's layout: fixed sizes, so both sides agree without asking.
constexpr uint32_t channelCount = 3;
enum ChannelId : uint32_t { controlChannel = 0, audioChannel = 1, callbackChannel = 2 };
constexpr uint32_t channelDataBytes = 256 * 1024;
constexpr uint32_t headerBytes = 4096;
constexpr uint32_t channelHeaderBytes = 4096;
constexpr uint32_t channelStride = channelHeaderBytes + channelDataBytes;
constexpr uint32_t regionBytes = headerBytes + channelCount * channelStride;

// Natively the audio area grows in place: both sides keep this much
// address space for it (the native build is 64-bit only).
constexpr uint64_t audioReserveBytes = uint64_t(1) << 30;

constexpr uint32_t channelHeaderOffset(uint32_t channel) { return headerBytes + channel * channelStride; }
constexpr uint32_t channelDataOffset(uint32_t channel) { return channelHeaderOffset(channel) + channelHeaderBytes; }

struct RegionHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t regionBytes;
    uint32_t hostProcessId;
    // Windows: the values of the handles the bridge inherited (the same
    // values in both processes): each channel's two events (to the bridge,
    // to the host), and the host process, for waiting on it.
    uint32_t eventHandles[channelCount][2];
    uint32_t hostProcessHandle;
    // Set by the bridge once it has mapped the region and serves requests.
    std::atomic<uint32_t> bridgeReady;
    uint32_t bridgeProcessId;
    uint32_t audioBytes;  // the audio area's size when the bridge starts
    uint32_t reserved[4];
};

static_assert(std::atomic<uint32_t>::is_always_lock_free, "the wake-up words are plain shared memory");
static_assert(sizeof(std::atomic<uint32_t>) == 4, "the wake-up words are 32 bits on both sides");
static_assert(sizeof(SignalWord) == 64 && alignof(SignalWord) == 64, "SignalWord layout");
static_assert(offsetof(SignalWord, sleeping) == 4, "SignalWord layout");

static_assert(sizeof(EffectFields) == 48, "EffectFields layout");
static_assert(offsetof(EffectFields, flags) == 20, "EffectFields layout");
static_assert(offsetof(EffectFields, functions) == 40, "EffectFields layout");

static_assert(offsetof(Message, value) == 16, "Message layout");
static_assert(offsetof(Message, result) == 24, "Message layout");
static_assert(offsetof(Message, pointerValue) == 32, "Message layout");
static_assert(offsetof(Message, opt) == 40, "Message layout");
static_assert(offsetof(Message, dataOffset) == 48, "Message layout");
static_assert(offsetof(Message, eventCount) == 56, "Message layout");
static_assert(offsetof(Message, effect) == 72, "Message layout");
static_assert(sizeof(Message) == 120, "Message layout");

static_assert(offsetof(ChannelHeader, toHost) == 64, "ChannelHeader layout");
static_assert(offsetof(ChannelHeader, message) == 128, "ChannelHeader layout");
static_assert(sizeof(ChannelHeader) <= channelHeaderBytes, "ChannelHeader fits its page");

static_assert(sizeof(ProcessRecord) == 16, "ProcessRecord layout");
static_assert(sizeof(ParameterChangeRecord) == 8, "ParameterChangeRecord layout");
static_assert(sizeof(EventRecord) == 32, "EventRecord layout");

static_assert(offsetof(RegionHeader, eventHandles) == 16, "RegionHeader layout");
static_assert(offsetof(RegionHeader, hostProcessHandle) == 40, "RegionHeader layout");
static_assert(offsetof(RegionHeader, bridgeReady) == 44, "RegionHeader layout");
static_assert(offsetof(RegionHeader, audioBytes) == 52, "RegionHeader layout");
static_assert(sizeof(RegionHeader) == 72, "RegionHeader layout");
static_assert(sizeof(RegionHeader) <= headerBytes, "RegionHeader fits its page");

}  // namespace ambrelink::bridge
