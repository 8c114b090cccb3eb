/*
 * Ends a filter graph in a callback. The pin's Receive lets the base class vet a sample and then
 * passes it to the filter's accept, which checks that its times follow on, counts it and calls the
 * consumer. The pin and filter share the accepted type and the end-of-stream flag.
 */
#include "sink_filter.h"

#include "com_text.h"

namespace ambrelink_host {
namespace {

// Class identifier of the host's own sink filter (it is never registered).
const CLSID sinkFilterId = {0x6A3E51D1, 0x2B94, 0x4D1F, {0x9E, 0x37, 0x51, 0xA8, 0x0C, 0x6D, 0x24, 0xB1}};

}  // namespace

SinkInputPin::SinkInputPin(SinkFilter* filter, CCritSec* lock, HRESULT* result)
    : CBaseInputPin("Host sink input", filter, lock, result, HOST_WIDE("Input")), sink(filter) {}

HRESULT SinkInputPin::CheckMediaType(const CMediaType* type) {
    return type && *type == sink->acceptedType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP SinkInputPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);  // state, flushing and sample checks
    // S_FALSE, the base class's answer while flushing, also leaves here, so such a sample is
    // neither counted nor consumed.
    if (hr != S_OK) return hr;
    return sink->accept(sample);
}

STDMETHODIMP SinkInputPin::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    sink->endOfStream = true;
    return S_OK;
}

SinkFilter::SinkFilter(const CMediaType& type, Consumer consumer, HRESULT* result)
    : CBaseFilter("Host sink", nullptr, &filterLock, sinkFilterId),
      type(type),
      consumer(std::move(consumer)),
      inputPin(this, &filterLock, result) {}

HRESULT SinkFilter::accept(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_POINTER;
    long length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    if (SUCCEEDED(sample->GetTime(&start, &end))) {
        // The first stamped sample may start anywhere; after one that ends at 100000, a start of
        // 100001 marks the times as broken.
        if (haveLastEnd && start != lastEnd) brokenTimes = true;
        lastEnd = end;
        haveLastEnd = true;
    } else {
        brokenTimes = true;
    }
    // Counted before the consumer runs, so the totals include a sample it refuses.
    ++samples;
    bytes += length;
    if (!consumer(data, length)) {
        failed = true;
        return E_FAIL;  // stops the upstream filter's delivery
    }
    return S_OK;
}

}  // namespace ambrelink_host
