// The host's own source: one output pin that offers the WAV file's media
// type and pushes the file's samples downstream in buffers of a fixed number
// of frames, each stamped with its stream time. The host calls `deliver`
// from its own thread while the graph runs, as an audio host's engine does.
#pragma once

#include "dshow/streams.h"

namespace ambrelink_host {

class SourceFilter;

class SourceOutputPin : public CBaseOutputPin {
public:
    SourceOutputPin(SourceFilter* filter, CCritSec* lock, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    SourceFilter* source;
};

class SourceFilter : public CBaseFilter {
public:
    // `type` is the only media type the pin offers; `bufferBytes` the size of
    // one full buffer.
    SourceFilter(const CMediaType& type, long bufferBytes, HRESULT* result);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &outputPin : nullptr; }

    SourceOutputPin& output() { return outputPin; }
    const CMediaType& offeredType() const { return type; }
    long bufferSize() const { return bufferBytes; }

    // Copies `bytes` bytes into a fresh sample with the given stream times
    // and delivers it downstream; the result of the downstream Receive.
    HRESULT deliver(const void* data, long bytes, REFERENCE_TIME start, REFERENCE_TIME end, bool first);
    HRESULT deliverEndOfStream();

private:
    CCritSec filterLock;
    CMediaType type;
    long bufferBytes;
    SourceOutputPin outputPin;
};

}  // namespace ambrelink_host
