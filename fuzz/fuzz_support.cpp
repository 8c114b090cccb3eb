/*
 * Builds the harness that fuzz targets drive: it turns raw bytes into files and COM streams, and
 * hosts two plug-ins both directly and through a DirectShow filter. Each session is created once,
 * records its own saved state as a baseline, and returns to it on reset, so one input does not
 * depend on what the previous one loaded. Sessions must be opened before their arrays are used,
 * because the slots are null until then. Message boxes and dialogs are read from a shared record
 * that is emptied on reading, and a broken expectation ends the process through fail.
 */
#include "fuzz_support.h"

#include <compat_testing.h>

#include <array>

#include <cstdlib>
#include <cstring>

namespace fuzz_support {

const char* gainPluginPath() { return AMBRELINK_GAIN_PLUGIN; }
const char* chunkyPluginPath() { return AMBRELINK_CHUNKY_PLUGIN; }

// Fields not set here stay zero through the empty initialiser. Two inputs and two outputs match
// the stereo format that Filter::processBlock offers.
ambrelink::PluginEntry entryFor(const char* path) {
    ambrelink::PluginEntry entry{};
    entry.clsidPlug = {0xF0221234, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    entry.clsidProps = {0xF0221234, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Fuzzed plug-in");
    // A path longer than the field is cut short but still terminated.
    std::snprintf(entry.FullPath, sizeof entry.FullPath, "%s", path);
    entry.isVst = 1;
    entry.registerAsPlug = 1;
    entry.numInputs = 2;
    entry.numOutputs = 2;
    entry.defMidiPort = -1;
    return entry;
}

std::FILE* openBytes(const uint8_t* data, size_t size) {
    // An empty buffer cannot be opened with fmemopen; /dev/null reads as empty.
    if (size == 0) return std::fopen("/dev/null", "rb");
    // The const_cast holds because the mode is read-only. The file reads the caller's memory
    // directly, so the bytes must outlive it.
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

// The writer is a plain function pointer, so a lambda passed here cannot capture; the host travels
// as its own argument.
Bytes writtenBy(void (*write)(ambrelink::VstHost&, std::FILE*), ambrelink::VstHost& host) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    if (!file) fail("open_memstream");
    write(host, file);
    // Closing flushes the stream and settles buffer and size, so the copy must come after it. The
    // buffer is then ours to free.
    std::fclose(file);
    Bytes bytes(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    std::free(buffer);
    return bytes;
}

// The caller owns the single reference returned, and the last Release also frees the memory behind
// the stream.
IStream* streamWith(const uint8_t* data, size_t size) {
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) fail("CreateStreamOnHGlobal");
    ULONG written = 0;
    if (size) stream->Write(data, static_cast<ULONG>(size), &written);
    LARGE_INTEGER start{};
    // Writing leaves the position at the end, where a reader would find nothing.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

Bytes bytesOf(IStream* stream) {
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    Bytes bytes;
    uint8_t piece[4096];
    // Reads until a call yields no bytes: 5000 bytes arrive as 4096, then 904, then 0.
    for (ULONG got = 0; SUCCEEDED(stream->Read(piece, sizeof piece, &got)) && got > 0;)
        bytes.insert(bytes.end(), piece, piece + got);
    return bytes;
}

// Reading also clears the record, so each call covers only the windows since the previous clear.
// Callers also use it just to discard old messages.
bool messageShown() {
    const bool shown = !compat::messageBoxes().empty() || !compat::dialogs().empty();
    compat::clearRecordedWindows();
    return shown;
}

void processBlock(ambrelink::VstHost& host) {
    static float left[256];
    static float right[256];
    // The host gets the same arrays as input and output, so they are refilled on each call to keep
    // the input constant.
    for (int i = 0; i < 256; ++i) left[i] = right[i] = 0.25f;
    float* channels[2] = {left, right};
    host.processBlock(channels, channels, 256, nullptr);
}

// Never returns, which lets callers use a pointer right after checking it. The abort is what the
// fuzzer reports as a crash.
void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz_support

#include "filter/create_filter.h"

namespace fuzz_support {
namespace {

// A media sample over a fixed block of float stereo; only the data calls matter.
class BlockSample : public IMediaSample {
public:
    BlockSample() {
        // Repeats a seven-step ramp from -0.375 (i = 0) through 0 (i = 3) to 0.375 (i = 6). The
        // 512 floats are 256 stereo frames.
        for (int i = 0; i < 512; ++i) samples[i] = 0.125f * static_cast<float>(i % 7) - 0.375f;
    }
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // The sample lives on the stack of Filter::processBlock, so the counts are constants and
    // Release deletes nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetPointer(BYTE** buffer) override {
        *buffer = reinterpret_cast<BYTE*>(samples);
        return S_OK;
    }
    STDMETHODIMP_(LONG) GetSize() override { return sizeof samples; }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return S_FALSE; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return sizeof samples; }
    STDMETHODIMP SetActualDataLength(LONG) override { return E_NOTIMPL; }
    // S_FALSE with a null type tells the filter that the format has not changed since the last
    // sample.
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override {
        *type = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    float samples[512];
};

}  // namespace

Filter::Filter(const ambrelink::PluginEntry& catalogueEntry) : entry(catalogueEntry) {
    void* object = nullptr;
    if (FAILED(ambrelink::createAdapterFilter(entry, nullptr, IID_IBaseFilter, &object)) || !object)
        fail("the filter could not be made");
    base = static_cast<IBaseFilter*>(object);
    if (FAILED(base->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))) || !persist)
        fail("no IPersistStream");
    ambrelink::IAdapterPageLink* link = nullptr;
    if (FAILED(base->QueryInterface(ambrelink::IID_IAdapterPageLink, reinterpret_cast<void**>(&link))) || !link)
        fail("no page link");
    // Fills in the filter object's own pointer, which processBlock needs to call streaming methods
    // that the COM interfaces do not offer.
    link->AttachPage(nullptr, &filter);
    link->Release();
}

Filter::~Filter() {
    if (persist) persist->Release();
    if (base) base->Release();
}

// Returns the result unjudged, since fuzzed bytes may rightly be refused; reset is stricter and
// demands S_OK.
HRESULT Filter::load(const uint8_t* data, size_t size) {
    IStream* stream = streamWith(data, size);
    const HRESULT hr = persist->Load(stream);
    stream->Release();
    return hr;
}

Bytes Filter::save() {
    IStream* stream = streamWith(nullptr, 0);
    if (FAILED(persist->Save(stream, TRUE))) fail("Save failed");
    Bytes bytes = bytesOf(stream);
    stream->Release();
    return bytes;
}

// Walks one block through the streaming order: agree on the type, start, transform in place, stop.
void Filter::processBlock() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 32;
    // Two channels of 32 bits make 2 * 4 = 8 bytes per frame, hence 44100 * 8 = 352800 bytes per
    // second.
    format.nBlockAlign = 8;
    format.nAvgBytesPerSec = 44100 * 8;
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<BYTE*>(&format), sizeof format);
    if (filter->CheckInputType(&type) != S_OK) fail("float stereo refused");
    filter->SetMediaType(PINDIR_INPUT, &type);
    filter->StartStreaming();
    BlockSample sample;
    filter->Transform(&sample);
    filter->StopStreaming();
}

}  // namespace fuzz_support

namespace fuzz_support {
namespace {
// The sessions live for the whole run. Plain arrays without destructors
// keep them reachable to the end, so the leak check at exit does not count
// them (the stand-in's per-thread timers are gone by then, so they cannot
// be destroyed at exit).
std::array<HostSession*, 2> hosts{};
std::array<FilterSession*, 2> filters{};
}  // namespace

HostSession::HostSession(const char* path) : owner(path), host(owner) {
    host.load(path);
    if (!host.isLoaded()) fail("plug-in did not load");
    baseline = writtenBy([](ambrelink::VstHost& h, std::FILE* f) { h.saveBank(f); }, host);
    // Drops messages raised while loading, which the first reset would otherwise take for a
    // refused baseline.
    messageShown();
}

void HostSession::reset() {
    // A bank run can leave program 1 selected, so the selection is put back before the baseline is
    // loaded.
    host.setProgram(0);
    std::FILE* file = openBytes(baseline.data(), baseline.size());
    host.loadBank(file);
    std::fclose(file);
    if (messageShown()) fail("the baseline bank was refused");
}

void openHosts() {
    // Makes repeated calls harmless; the slot is filled only once its session is fully
    // constructed.
    if (hosts[0]) return;
    hosts[0] = new HostSession(gainPluginPath());
    hosts[1] = new HostSession(chunkyPluginPath());
}

const std::array<HostSession*, 2>& hostSessions() { return hosts; }

// Both filters come from the same plug-in, but the baseline is taken from the first, and reset
// restores only that one.
FilterSession::FilterSession(const char* path) : filter(entryFor(path)), other(entryFor(path)) {
    baseline = filter.save();
    messageShown();
}

void FilterSession::reset() {
    if (filter.load(baseline.data(), baseline.size()) != S_OK) fail("the baseline state was refused");
}

void openFilters() {
    if (filters[0]) return;
    filters[0] = new FilterSession(gainPluginPath());
    filters[1] = new FilterSession(chunkyPluginPath());
}

const std::array<FilterSession*, 2>& filterSessions() { return filters; }

}  // namespace fuzz_support
