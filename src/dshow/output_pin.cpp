/*
 * Carries a connection from negotiation to streaming. CheckConnect obtains the peer's
 * IMemInputPin, CompleteConnect passes it to DecideAllocator and keeps the allocator that comes
 * back, and BreakConnect gives both up. While streaming, GetDeliveryBuffer draws samples from that
 * allocator and Deliver sends them through m_pInputPin, whereas end of stream, flushes and
 * segments go through m_Connected.
 */
#include "dshow/output_pin.h"

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                               LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT), m_pAllocator(nullptr), m_pInputPin(nullptr) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (m_pAllocator) m_pAllocator->Release();
    if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) return hr;
    // An earlier attempt may have left an interface behind; it is released before the query
    // overwrites the pointer.
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) {
        m_pInputPin = nullptr;
        // Whatever the query returned, the caller sees E_NOINTERFACE: the peer offers no memory
        // transport.
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        // Decommit comes before Release because the peer may hold its own reference, so releasing
        // ours need not end the allocator's committed state.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    IMemAllocator* chosen = nullptr;
    HRESULT hr = DecideAllocator(m_pInputPin, &chosen);
    if (FAILED(hr)) return hr;
    // DecideAllocator returns the allocator already referenced, and that reference passes to
    // m_pAllocator with no further AddRef.
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = chosen;
    return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES wanted = {};
    pin->GetAllocatorRequirements(&wanted);  // E_NOTIMPL leaves no wishes
    if (wanted.cbAlign == 0) wanted.cbAlign = 1;

    // The downstream pin's allocator first, then our own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        IMemAllocator* candidate = nullptr;
        HRESULT hr = attempt == 0 ? pin->GetAllocator(&candidate) : InitAllocator(&candidate);
        if (SUCCEEDED(hr) && candidate) {
            // Each attempt starts from the peer's original wishes, since DecideBufferSize receives
            // a pointer and may alter the request.
            ALLOCATOR_PROPERTIES request = wanted;
            hr = DecideBufferSize(candidate, &request);
            // The peer has a say on each candidate: if it refuses its own allocator here, the loop
            // goes on to ours. FALSE means the samples are not read-only.
            if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(candidate, FALSE);
            if (SUCCEEDED(hr)) {
                *allocator = candidate;
                return S_OK;
            }
        }
        // A candidate that was obtained but not accepted still holds a reference, which is dropped
        // before the next attempt.
        if (candidate) candidate->Release();
        // Only the second attempt's error is reported. A call that succeeded but produced no
        // allocator becomes VFW_E_NO_ALLOCATOR, so success is never returned with a null pointer.
        if (attempt == 1) return FAILED(hr) ? hr : VFW_E_NO_ALLOCATOR;
    }
    return VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) { return CreateMemoryAllocator(allocator); }

HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    m_bRunTimeError = false;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    // Decommitting also wakes a thread that is blocked in GetBuffer, which lets the streaming
    // thread finish.
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    if (!m_pAllocator) return E_NOINTERFACE;
    return m_pAllocator->GetBuffer(sample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    // The sample is not released here; the caller keeps its reference and drops it after the call.
    if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(start, stop, rate);
}
