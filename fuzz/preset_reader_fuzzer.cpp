// Fuzzes the preset reader: the bytes are a ".fxp" file handed to loadPreset
// of a parameter plug-in (gain) and of a chunk plug-in (chunky). After a
// load that succeeded the plug-in processes a block, changes program and
// saves its preset again, and that file must load without a message.
#include "fuzz_support.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    openHosts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (HostSession* session : hostSessions()) {
        session->reset();
        ambrelink::VstHost& host = session->host;
        std::FILE* file = openBytes(data, size);
        host.loadPreset(file);
        std::fclose(file);
        if (messageShown()) continue;
        processBlock(host);
        host.setProgram(1);
        const Bytes saved = writtenBy([](ambrelink::VstHost& h, std::FILE* f) { h.savePreset(f); }, host);
        std::FILE* again = openBytes(saved.data(), saved.size());
        host.loadPreset(again);
        std::fclose(again);
        if (messageShown()) fail("a preset we saved was refused");
    }
    return 0;
}
