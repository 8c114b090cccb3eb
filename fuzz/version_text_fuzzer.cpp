// Fuzzes the version text that opens every saved state: the bytes are read
// as the version, followed by a valid state of the gain plug-in. A version
// that reads must come back the same when written and read again; when it
// takes all of the bytes, the state after it must load, and the filter then
// processes a block, changes program and saves again.
#include "fuzz_support.h"

using namespace fuzz_support;

namespace {
// The gain plug-in's state after the version text, as our writer makes it.
Bytes stateData;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    openFilters();
    const Bytes& saved = filterSessions()[0]->baseline;
    stateData.assign(saved.begin() + CPersistStream::versionTextBytes, saved.end());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The number alone, through the base classes' reader and writer.
    IStream* stream = streamWith(data, size);
    HRESULT hr = S_OK;
    const int value = ReadInt(stream, hr);
    LARGE_INTEGER none{};
    ULARGE_INTEGER position{};
    stream->Seek(none, STREAM_SEEK_CUR, &position);
    stream->Release();
    const bool tookAll = SUCCEEDED(hr) && position.QuadPart == size;
    if (SUCCEEDED(hr)) {
        IStream* written = streamWith(nullptr, 0);
        if (FAILED(WriteInt(written, value))) fail("WriteInt failed");
        const Bytes text = bytesOf(written);
        written->Release();
        IStream* reread = streamWith(text.data(), text.size());
        HRESULT again = S_OK;
        if (ReadInt(reread, again) != value || FAILED(again)) fail("a version did not read back as written");
        reread->Release();
    }

    // The same bytes as the version of a whole state.
    FilterSession& session = *filterSessions()[0];
    session.reset();
    Bytes whole(data, data + size);
    whole.insert(whole.end(), stateData.begin(), stateData.end());
    const HRESULT loaded = session.filter.load(whole.data(), whole.size());
    if (tookAll && loaded != S_OK) fail("a state with a readable version was refused");
    if (loaded == S_OK) {
        session.filter.processBlock();
        session.filter.filter->host->setProgram(1);
        const Bytes saved = session.filter.save();
        if (session.other.load(saved.data(), saved.size()) != S_OK) fail("a state we saved was refused");
    }
    messageShown();
    return 0;
}
