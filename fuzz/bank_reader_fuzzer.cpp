// Fuzzes the bank reader: the bytes are a ".fxb" file handed to loadBank
// of a parameter plug-in (gain) and of a chunk plug-in (chunky). After a
// load that succeeded the plug-in processes a block, changes program and
// saves its bank again, and that file must load without a message.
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
        host.loadBank(file);
        std::fclose(file);
        if (messageShown()) continue;
        processBlock(host);
        host.setProgram(1);
        const Bytes saved = writtenBy([](ambrelink::VstHost& h, std::FILE* f) { h.saveBank(f); }, host);
        std::FILE* again = openBytes(saved.data(), saved.size());
        host.loadBank(again);
        std::fclose(again);
        if (messageShown()) fail("a bank we saved was refused");
    }
    return 0;
}
