// The host's own sink: one input pin that accepts exactly the media type of
// the file being processed and hands the bytes of every sample it receives,
// in order, to a consumer (the output file).
#pragma once

#include "dshow/streams.h"

#include <cstdint>
#include <functional>

namespace ambrelink_host {

class SinkFilter;

class SinkInputPin : public CBaseInputPin {
public:
    SinkInputPin(SinkFilter* filter, CCritSec* lock, HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    SinkFilter* sink;
};

class SinkFilter : public CBaseFilter {
public:
    // Called with the bytes of each received sample; false stops the stream.
    using Consumer = std::function<bool(const BYTE* data, long bytes)>;

    SinkFilter(const CMediaType& type, Consumer consumer, HRESULT* result);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &inputPin : nullptr; }

    SinkInputPin& input() { return inputPin; }
    const CMediaType& acceptedType() const { return type; }

    int64_t samplesReceived() const { return samples; }
    int64_t bytesReceived() const { return bytes; }
    bool endOfStreamSeen() const { return endOfStream; }
    // A sample whose start time was not where the previous one ended.
    bool timesWereBroken() const { return brokenTimes; }
    bool consumerFailed() const { return failed; }

private:
    friend class SinkInputPin;
    HRESULT accept(IMediaSample* sample);

    CCritSec filterLock;
    CMediaType type;
    Consumer consumer;
    SinkInputPin inputPin;
    int64_t samples = 0;
    int64_t bytes = 0;
    bool endOfStream = false;
    bool brokenTimes = false;
    bool failed = false;
    bool haveLastEnd = false;
    REFERENCE_TIME lastEnd = 0;
};

}  // namespace ambrelink_host
