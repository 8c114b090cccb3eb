// How the pointer argument of each request crosses between the processes:
// both sides read this one table, the adapter to pack a dispatcher request
// and the bridge a host callback, and the other side to unpack it. A
// request whose pointer we do not know how to carry does not cross with a
// pointer: it is answered 0 where it was made.
#pragma once

#include <cstdint>

namespace ambrelink::bridge {

enum class PointerKind {
    none,  // no pointer (or one the request does not read): crosses as null
    textIn,  // a zero-terminated text the receiver reads
    textOut,  // a text buffer the receiver fills (textBytes at most)
    chunkIn,  // `value` bytes the receiver reads (effSetChunk)
    chunkOut,  // the receiver stores the address of its bytes there and answers their count (effGetChunk)
    rectOut,  // the receiver stores the address of its rectangle there (effEditGetRect)
    window,  // a window handle, which crosses as its value (effEditOpen)
    events,  // a VstEvents list (effProcessEvents, audioMasterProcessEvents)
    unknown,  // a pointer we cannot carry
};

// Requests beyond those the adapter's declarations name, by their VST 2
// numbers: sent by tools, or made by plug-ins.
enum : int32_t {
    effEditGetRectRequest = 13,
    effGetEffectNameRequest = 45,
    effGetVendorStringRequest = 47,
    effGetProductStringRequest = 48,
    effCanDoRequest = 51,
};

enum : int32_t {
    audioMasterProcessEventsRequest = 8,
    audioMasterSizeWindowRequest = 15,
    audioMasterGetVendorStringRequest = 32,
    audioMasterGetProductStringRequest = 33,
    audioMasterCanDoRequest = 37,
};

PointerKind dispatcherPointer(int32_t opcode);
// How many bytes of a text answer to a dispatcher request the host's buffer
// holds, the end included: a program name goes into the host's 64-byte
// name cache, every other text into a buffer of textBytes.
uint32_t dispatcherTextLimit(int32_t opcode);
PointerKind callbackPointer(int32_t opcode);
// Copies the MIDI events of a VstEvents list (the only kind that crosses:
// other kinds hold pointers of their sender) as EventRecords into `out`,
// as many as `room` bytes hold; their count. `list` may be null.
uint32_t copyMidiEvents(const void* list, uint8_t* out, uint32_t room);

// audioMasterGetTime answers with the address of the host's time record,
// which crosses as its 88 bytes.
bool callbackAnswersTimeInfo(int32_t opcode);

}  // namespace ambrelink::bridge
