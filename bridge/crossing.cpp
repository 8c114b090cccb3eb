#include "bridge/crossing.h"

#include <cstring>

#include "bridge/bridge_protocol.h"
#include "vsthost/vst2_abi.h"

namespace ambrelink::bridge {

PointerKind dispatcherPointer(int32_t opcode) {
    switch (opcode) {
    case effOpen:
    case effClose:
    case effSetProgram:
    case effGetProgram:
    case effSetSampleRate:
    case effSetBlockSize:
    case effMainsChanged:
    case effEditClose:
    case effEditIdle:
    case effIdentify:
        return PointerKind::none;
    case effSetProgramName:
    case effCanDoRequest:
        return PointerKind::textIn;
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effGetEffectNameRequest:
    case effGetVendorStringRequest:
    case effGetProductStringRequest:
        return PointerKind::textOut;
    case effEditGetRectRequest:
        return PointerKind::rectOut;
    case effEditOpen:
        return PointerKind::window;
    case effGetChunk:
        return PointerKind::chunkOut;
    case effSetChunk:
        return PointerKind::chunkIn;
    case effProcessEvents:
        return PointerKind::events;
    default:
        return PointerKind::unknown;
    }
}

uint32_t dispatcherTextLimit(int32_t opcode) { return opcode == effGetProgramName ? 64 : textBytes; }

PointerKind callbackPointer(int32_t opcode) {
    switch (opcode) {
    case audioMasterAutomate:
    case audioMasterVersion:
    case audioMasterCurrentId:
    case audioMasterIdle:
    case audioMasterPinConnected:
    case audioMasterWantMidi:
    case audioMasterGetTime:
    case audioMasterSizeWindowRequest:
        return PointerKind::none;
    case audioMasterProcessEventsRequest:
        return PointerKind::events;
    case audioMasterGetVendorStringRequest:
    case audioMasterGetProductStringRequest:
        return PointerKind::textOut;
    case audioMasterCanDoRequest:
        return PointerKind::textIn;
    default:
        return PointerKind::unknown;
    }
}

uint32_t copyMidiEvents(const void* events, uint8_t* out, uint32_t room) {
    const auto* list = static_cast<const VstEvents*>(events);
    uint32_t count = 0;
    for (int32_t i = 0; list && i < list->numEvents && (count + 1) * sizeof(EventRecord) <= room; ++i) {
        const VstEvent* event = list->events[i];
        if (!event || event->type != kVstMidiType) continue;
        std::memcpy(out + count * sizeof(EventRecord), event, sizeof(EventRecord));
        ++count;
    }
    return count;
}

bool callbackAnswersTimeInfo(int32_t opcode) { return opcode == audioMasterGetTime; }

}  // namespace ambrelink::bridge
