// Fuzzes the saved-state reader: the bytes are a stream handed to the
// filter's IPersistStream::Load, with a parameter plug-in (gain) and a chunk
// plug-in (chunky) behind it. After a load that succeeded the filter
// processes a block, changes program and saves again, and those bytes must
// load into another filter.
#include "fuzz_support.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    openFilters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (FilterSession* session : filterSessions()) {
        session->reset();
        Filter& filter = session->filter;
        if (FAILED(filter.load(data, size))) continue;
        filter.processBlock();
        filter.filter->host->setProgram(1);
        const Bytes saved = filter.save();
        if (session->other.load(saved.data(), saved.size()) != S_OK) fail("a state we saved was refused");
    }
    messageShown();
    return 0;
}
