// A bridge program that lies: it speaks the protocol but hands back what
// no real bridge would, as AMBRELINK_HOSTILE_LIE says. The adapter must
// take none of it on trust.
//   offset  every answer's data lies past the end of the channel
//   text    every text answer is far longer than any buffer
//   counts  the plug-in's counts are absurd (programs, parameters, channels)
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "bridge/bridge_process.h"
#include "bridge/channel.h"
#include "bridge/crossing.h"
#include "bridge/shared_memory.h"
#include "vsthost/vst2_abi.h"

using namespace ambrelink::bridge;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string lie = std::getenv("AMBRELINK_HOSTILE_LIE") ? std::getenv("AMBRELINK_HOSTILE_LIE") : "";
    SharedMemory region = SharedMemory::open(std::strtoull(argv[2], nullptr, 10), regionBytes);
    if (!region.valid()) return 1;
    auto* header = reinterpret_cast<RegionHeader*>(region.data());
    PeerWatch host;
#ifdef _WIN32
    host.handle = static_cast<intptr_t>(header->hostProcessHandle);
#else
    host.handle = argc > 4 ? std::atoi(argv[4]) : -1;
#endif
    Channel control;
    control.attach(region.data(), controlChannel, false, static_cast<intptr_t>(header->eventHandles[0][0]),
                   static_cast<intptr_t>(header->eventHandles[0][1]), &host);
    for (;;) {
        if (control.waitForPeer(waitForever, false, WaitStyle::quiet) != WaitResult::posted) return 0;
        const Message request = control.message();
        Message& reply = control.message();
        reply = {};
        reply.call = static_cast<uint32_t>(Call::reply);
        reply.dataOffset = request.dataOffset;
        reply.effect.magic = kEffectMagic;
        reply.effect.numPrograms = 2;
        reply.effect.numParams = 2;
        reply.effect.numInputs = 2;
        reply.effect.numOutputs = 2;
        reply.effect.flags = effFlagsCanReplacing;
        reply.effect.functions = hasDispatcher | hasSetParameter | hasGetParameter | hasProcessReplacing;
        if (lie == "counts") {
            reply.effect.numPrograms = 0x7FFFFFFF;
            reply.effect.numParams = -7;
            reply.effect.numInputs = 1 << 30;
            reply.effect.numOutputs = -1;
        }
        if (lie == "offset" && request.call == static_cast<uint32_t>(Call::dispatch)) {
            reply.dataOffset = channelDataBytes - 8;
            reply.dataSize = 4096;
        }
        if (lie == "text" && request.call == static_cast<uint32_t>(Call::dispatch) &&
            dispatcherPointer(request.opcode) == PointerKind::textOut) {
            std::memset(control.data() + request.dataOffset, 'T', 100000);
            reply.dataSize = 100000;
        }
        if (request.call == static_cast<uint32_t>(Call::quit)) {
            control.post();
            return 0;
        }
        control.post();
    }
}
