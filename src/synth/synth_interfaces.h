// The soft-synth interfaces between a host and the filter: the two the
// filter implements (ISynthDriver, ISynthControl), the host's objects the
// filter calls (the time converter, the event list, the short-message list)
// and the name list it hands out (IProgramNameList), with the byte layouts
// of the records they exchange. Self-contained, so that a host program can
// include it as it would any interface header of its platform.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstring>

namespace ambrelink {

inline constexpr GUID IID_ISynthDriver = {0x5BBDF239, 0x3046, 0x4DAA, {0x8A, 0xDD, 0x3B, 0x93, 0x73, 0x54, 0x5B, 0x74}};
inline constexpr GUID IID_ISynthControl = {0x753B2366, 0x6CD2, 0x4E61, {0x99, 0x9B, 0x91, 0x28, 0xFC, 0xDB, 0x7B, 0xCD}};
inline constexpr GUID IID_IHostTimeConverter = {0xFF76F7C3, 0xF166, 0x11D1, {0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0D, 0xAF}};
inline constexpr GUID IID_IProgramNameList = {0xBADA6CF9, 0x77A5, 0x4F48, {0xB6, 0xFA, 0x66, 0x15, 0x4E, 0x4B, 0x16, 0x3B}};
// An older identifier under which hosts ask for the same name list.
inline constexpr GUID IID_IProgramNameListLegacy = {0x857F3281, 0x02A9, 0x11D2, {0xA8, 0xE0, 0x00, 0x00, 0xA0, 0x09, 0x0B, 0x97}};

// The host's clock: its own time unit, converted to milliseconds.
struct IHostTimeConverter : IUnknown {
    virtual LONG STDMETHODCALLTYPE HostTimeToMilliseconds(LONG hostTime) = 0;
};

// Bytes of the buffer a host copies one timed event into; bytes 0 to 16 are
// the record, the rest is room the host may use.
inline constexpr size_t hostEventBufferBytes = 20;

// Event kinds of a host event record.
enum HostEventKind : int32_t {
    hostEventNote = 0,
    hostEventKeyPressure = 1,
    hostEventController = 2,
    hostEventProgram = 3,
    hostEventChannelPressure = 4,
    hostEventWheel = 5,
    hostEventRegisteredParameter = 6,
    hostEventNonRegisteredParameter = 7,
    hostEventVelocityOffsetA = 12,
    hostEventVelocityOffsetB = 13,
    hostEventKeyOffsetA = 14,
    hostEventKeyOffsetB = 15,
};

// One timed event as the host lays it out (little-endian, no padding):
// time at 0, amount at 4, channel at 5, kind at 6, seven data bytes at 10.
struct HostEventRecord {
    int32_t time = 0;
    int8_t amount = 0;    // kinds 12 to 15
    uint8_t channel = 0;  // low four bits
    int32_t kind = 0;
    uint8_t data[7] = {};

    static HostEventRecord fromBytes(const BYTE* bytes) {
        HostEventRecord record;
        std::memcpy(&record.time, bytes, 4);
        std::memcpy(&record.amount, bytes + 4, 1);
        record.channel = bytes[5];
        std::memcpy(&record.kind, bytes + 6, 4);
        std::memcpy(record.data, bytes + 10, 7);
        return record;
    }
    void toBytes(BYTE* bytes) const {
        std::memcpy(bytes, &time, 4);
        std::memcpy(bytes + 4, &amount, 1);
        bytes[5] = channel;
        std::memcpy(bytes + 6, &kind, 4);
        std::memcpy(bytes + 10, data, 7);
    }

    // The fields of the data bytes, by kind.
    uint8_t byteAt(int offset) const { return data[offset - 10]; }
    int16_t int16At(int offset) const {
        int16_t value;
        std::memcpy(&value, data + (offset - 10), 2);
        return value;
    }
    int32_t int32At(int offset) const {
        int32_t value;
        std::memcpy(&value, data + (offset - 10), 4);
        return value;
    }
    void setInt16At(int offset, int16_t value) { std::memcpy(data + (offset - 10), &value, 2); }
    void setInt32At(int offset, int32_t value) { std::memcpy(data + (offset - 10), &value, 4); }
};

// A batch of timed events. The first method is the host's own; the filter
// never calls it.
struct IHostEventList : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;
    // Copies event `index` into a buffer of hostEventBufferBytes.
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG index, BYTE* buffer) = 0;
};

// One short MIDI message with its host time (8 bytes).
struct ShortMessageRecord {
    LONG time;
    BYTE status;
    BYTE data1;
    BYTE data2;
    BYTE unused;
};
static_assert(sizeof(ShortMessageRecord) == 8, "a short-message record is 8 bytes");

struct IShortMessageList : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetShortMessage(LONG index, ShortMessageRecord* message) = 0;
};

// The command ISynthControl takes; bytes 0 to 9 are read.
struct SynthControlCommand {
    LONG command;    // 1 mute bits of a source; 2 to 5 the four offsets
    LONG sourceId;   // command 1
    BYTE setBits;    // command 1: bits to set; 2 to 5: the amount, a signed byte
    BYTE clearBits;  // command 1: bits to clear
};

enum SynthControlCommandKind : LONG {
    synthControlMute = 1,
    synthControlVelocityOffsetA = 2,
    synthControlVelocityOffsetB = 3,
    synthControlKeyOffsetA = 4,
    synthControlKeyOffsetB = 5,
};

// How a soft-synth host drives the filter.
struct ISynthDriver : IUnknown {
    // Attaches the host's clock: the filter asks `host` for IHostTimeConverter.
    virtual HRESULT STDMETHODCALLTYPE Connect(IUnknown* host) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    // Transport: playback starts at, jumps from `jumpTime` to `newTime`, stops at.
    virtual HRESULT STDMETHODCALLTYPE Start(LONG hostTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE Jump(LONG newTime, LONG jumpTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop(LONG hostTime) = 0;
    // Timed events of one source; the first two arguments are the host's own.
    virtual HRESULT STDMETHODCALLTYPE SendEvents(DWORD hostValueA, DWORD hostValueB, LONG sourceId,
                                                 IHostEventList* events) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendShortMessages(LONG sourceId, IShortMessageList* messages) = 0;
    // Banks and names. The array from GetBanks and the lists are the caller's.
    virtual HRESULT STDMETHODCALLTYPE GetBanks(LONG** banks, LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryProgramA(LONG bank, LONG program) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryProgramB(LONG bank, LONG program) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProgramNames(LONG bank, IUnknown** list) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotSupportedA(DWORD a, DWORD b, DWORD c) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotSupportedB(DWORD a) = 0;
    virtual HRESULT STDMETHODCALLTYPE NotSupportedC(DWORD a) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameterNames(IUnknown** list) = 0;
};

// Per-source note muting and the key and velocity offsets.
struct ISynthControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Control(const SynthControlCommand* command) = 0;
};

// A numbered list of names under a title, handed to the host. Texts are
// single-byte and NUL-terminated; sizes count bytes with the NUL.
struct IProgramNameList : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTitle(char* buffer, LONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(LONG index, char* buffer, LONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEntryCount(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFirstPosition(void** position) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNext(void** position, LONG* index, char* buffer, LONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNameByKey(LONG index, char* buffer, LONG size) = 0;
};

}  // namespace ambrelink
