/*
 * Feeds a filter graph from the host's own calls. While connecting, the pin offers the filter's
 * single media type and agrees on buffers large enough for one full block. After that each deliver
 * call takes a buffer from that allocator, fills and stamps it, and pushes it downstream;
 * deliverEndOfStream closes the run.
 */
#include "source_filter.h"

#include "com_text.h"

#include <cstring>

namespace ambrelink_host {
namespace {

// Class identifier of the host's own source filter (it is never registered).
const CLSID sourceFilterId = {0x6A3E51D0, 0x2B94, 0x4D1F, {0x9E, 0x37, 0x51, 0xA8, 0x0C, 0x6D, 0x24, 0xB1}};

}  // namespace

SourceOutputPin::SourceOutputPin(SourceFilter* filter, CCritSec* lock, HRESULT* result)
    : CBaseOutputPin("Host source output", filter, lock, result, HOST_WIDE("Output")), source(filter) {}

HRESULT SourceOutputPin::CheckMediaType(const CMediaType* type) {
    return type && *type == source->offeredType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SourceOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) return E_INVALIDARG;
    // A success code that ends the enumeration after the single type at position 0.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = source->offeredType();
    return S_OK;
}

HRESULT SourceOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Two buffers: one being filled while the other is downstream.
    ALLOCATOR_PROPERTIES wanted = *request;
    // The request is only ever raised, so larger demands from downstream are kept.
    if (wanted.cBuffers < 2) wanted.cBuffers = 2;
    if (wanted.cbBuffer < source->bufferSize()) wanted.cbBuffer = source->bufferSize();
    if (wanted.cbAlign < 1) wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant less than was asked: if a full block needs 4096 bytes and it grants
    // 2048, the connection fails here rather than later in deliver.
    return actual.cbBuffer >= source->bufferSize() && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

SourceFilter::SourceFilter(const CMediaType& type, long bufferBytes, HRESULT* result)
    : CBaseFilter("Host source", nullptr, &filterLock, sourceFilterId),
      type(type),
      bufferBytes(bufferBytes),
      outputPin(this, &filterLock, result) {}

HRESULT SourceFilter::deliver(const void* data, long bytes, REFERENCE_TIME start, REFERENCE_TIME end, bool first) {
    IMediaSample* sample = nullptr;
    // With flags of 0 this waits until a buffer is free.
    HRESULT hr = outputPin.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    // Keeps the copy below from running past the end of the buffer.
    if (SUCCEEDED(hr) && sample->GetSize() < bytes) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        std::memcpy(buffer, data, static_cast<size_t>(bytes));
        // A block may be shorter than the buffer, so downstream needs the length actually filled.
        hr = sample->SetActualDataLength(bytes);
    }
    if (SUCCEEDED(hr)) {
        sample->SetTime(&start, &end);
        sample->SetMediaTime(&start, &end);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(first ? TRUE : FALSE);
        hr = outputPin.Deliver(sample);
    }
    // Reached on success and failure alike; a sample kept here would never return to the
    // allocator, and later calls would wait for it.
    sample->Release();
    return hr;
}

HRESULT SourceFilter::deliverEndOfStream() { return outputPin.DeliverEndOfStream(); }

}  // namespace ambrelink_host
