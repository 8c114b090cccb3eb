/*
 * Joins one input pin to one output pin, so that each sample received from upstream becomes an
 * output sample delivered downstream. The pins pass connection, media type and stream calls to the
 * filter's virtual methods, which a derived filter overrides. A sample goes from the input pin's
 * Receive through the filter's Receive, InitializeOutputSample and Transform to the output pin's
 * Deliver. Samples and end of stream run under m_csReceive, state changes and flushes under
 * m_csFilter; code here that needs both takes m_csFilter first. GetPin makes both pins, so it has
 * to run before the pin pointers are used.
 */
#include "dshow/transform_filter.h"

#include <new>

#include "dshow/wide_text.h"

// Times and flags are written even when the source has none, so nothing left in a reused buffer
// from its last sample survives.
void CopySampleProperties(IMediaSample* from, IMediaSample* to, bool withMediaType) {
    REFERENCE_TIME start = 0, end = 0;
    HRESULT timed = from->GetTime(&start, &end);
    // GetTime has two success codes, and with VFW_S_NO_STOP_TIME only the start is real. A
    // SUCCEEDED test would pass on a stop time the source never had.
    if (timed == S_OK)
        to->SetTime(&start, &end);
    else if (timed == VFW_S_NO_STOP_TIME)
        to->SetTime(&start, nullptr);
    else
        to->SetTime(nullptr, nullptr);

    LONGLONG mediaStart = 0, mediaEnd = 0;
    if (from->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        to->SetMediaTime(&mediaStart, &mediaEnd);
    else
        to->SetMediaTime(nullptr, nullptr);

    // These queries answer S_FALSE for no, which also counts as success, hence the comparison with
    // S_OK.
    to->SetSyncPoint(from->IsSyncPoint() == S_OK);
    to->SetPreroll(from->IsPreroll() == S_OK);
    to->SetDiscontinuity(from->IsDiscontinuity() == S_OK);

    if (withMediaType) {
        AM_MEDIA_TYPE* type = nullptr;
        // The type handed out is allocated for the caller, so it is freed here once the target has
        // been given it.
        if (from->GetMediaType(&type) == S_OK && type) {
            to->SetMediaType(type);
            DeleteMediaType(type);
        } else {
            to->SetMediaType(nullptr);
        }
    }
}

// ---- input pin ----

CTransformInputPin::CTransformInputPin(const char* objectName, CTransformFilter* filter, HRESULT* result,
                                       LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, result, pinName), m_pTransformFilter(filter) {}

// The filter's hook is asked first and can refuse the connection before the base class looks at
// it.
HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
    // The hook's result is ignored: a derived filter can clean up here but cannot prevent the
    // disconnection.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type) {
    HRESULT hr = m_pTransformFilter->CheckInputType(type);
    if (hr != S_OK) return hr;
    // Once the output is connected, a new input type must also convert to the type already agreed
    // downstream. Any answer but S_OK, S_FALSE included, refuses the type.
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (output && output->IsConnected()) return m_pTransformFilter->CheckTransform(type, &output->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample) {
    // Held until delivery returns, so samples and end of stream keep their order and Stop cannot
    // call StopStreaming in the middle of a Transform.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(sample);
    // During a flush the base class answers S_FALSE, a success code, and such a sample must not be
    // transformed.
    if (hr != S_OK) return hr;
    return m_pTransformFilter->Receive(sample);
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_pTransformFilter->EndOfStream();
}

// Flushing takes the filter lock, never the receive lock: a Receive may be
// waiting downstream, and the flush is what frees it.
STDMETHODIMP CTransformInputPin::BeginFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    // The input pin starts refusing samples before the flush travels on; in the other order a late
    // sample could follow the flush downstream.
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    // The reverse of BeginFlush: downstream leaves the flush before this pin accepts samples
    // again.
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

// ---- output pin ----

CTransformOutputPin::CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* result,
                                         LPCWSTR pinName)
    : CBaseOutputPin(objectName, filter, &filter->m_csFilter, result, pinName), m_pTransformFilter(filter) {}

CTransformOutputPin::~CTransformOutputPin() { delete m_pPosition; }

STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IMediaSeeking) || IsEqualGUID(iid, IID_IMediaPosition)) {
        // Its own lock, not the filter's: a position may be asked for on
        // any thread, a streaming one among them.
        CAutoLock lock(&m_positionLock);
        if (!m_pPosition && m_pTransformFilter->m_pInput) {
            HRESULT hr = S_OK;
            // Created with the pin's owner as its outer unknown, so references to its interfaces
            // count on that owner and the pin's destructor can delete it directly.
            m_pPosition = new (std::nothrow)
                CPosPassThru("Transform output position", GetOwner(), &hr, m_pTransformFilter->m_pInput);
        }
        if (!m_pPosition) {
            *object = nullptr;
            return E_OUTOFMEMORY;
        }
        // The non-delegating query is needed: the public one goes to the owner and could come
        // straight back to this method.
        return m_pPosition->NonDelegatingQueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receivePin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type) {
    // The output type is chosen against the input's: input first.
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected()) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    // With no input type to derive from, the list of types is simply empty; this is a success
    // code, not an error.
    if (!input || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(position, type);
}

// ---- filter ----

CTransformFilter::CTransformFilter(const char* name, LPUNKNOWN outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid),
      m_bEOSDelivered(FALSE),
      m_bSampleSkipped(FALSE),
      m_bQualityChanged(FALSE),
      m_pInput(nullptr),
      m_pOutput(nullptr) {}

CTransformFilter::~CTransformFilter() {
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount() { return 2; }

// A pin's constructor reports failure through hr, so a non-null pointer alone does not mean
// success. A failure can leave one pin behind, which GetPin deletes.
HRESULT CTransformFilter::CreatePins() {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransformInputPin("Transform input pin", this, &hr, OLESTR("XForm In"));
    if (!m_pInput) return E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        m_pOutput = new (std::nothrow) CTransformOutputPin("Transform output pin", this, &hr, OLESTR("XForm Out"));
    if (!m_pOutput && SUCCEEDED(hr)) hr = E_OUTOFMEMORY;
    return hr;
}

CBasePin* CTransformFilter::GetPin(int index) {
    // Both pins are made together under the filter lock and published at
    // once: a thread that sees them made sees both.
    if (!m_pinsMade.load(std::memory_order_acquire)) {
        CAutoLock lock(&m_csFilter);
        // Looks again under the lock, since another thread may have made the pins while this one
        // waited for it.
        if (!m_pinsMade.load(std::memory_order_relaxed)) {
            HRESULT hr = CreatePins();
            if (FAILED(hr) || !m_pInput || !m_pOutput) {
                // The flag stays false after a failure, so the next call starts afresh from null
                // pointers.
                delete m_pInput;
                delete m_pOutput;
                m_pInput = nullptr;
                m_pOutput = nullptr;
                return nullptr;
            }
            m_pinsMade.store(true, std::memory_order_release);
        }
    }
    if (index == 0) return m_pInput;
    if (index == 1) return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    // The aliases are tried only when the base class finds no such pin. With the pins named as in
    // CreatePins, "In" does not match "XForm In" and so leads to pin 0.
    HRESULT hr = CBaseFilter::FindPin(id, pin);
    if (hr != VFW_E_NOT_FOUND) return hr;
    CBasePin* alias = nullptr;
    if (dshow_text::wideEqual(id, OLESTR("In")))
        alias = GetPin(0);
    else if (dshow_text::wideEqual(id, OLESTR("Out")))
        alias = GetPin(1);
    if (!alias) return VFW_E_NOT_FOUND;
    *pin = alias;
    alias->AddRef();
    return S_OK;
}

STDMETHODIMP CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped) return S_OK;
    // Called only to make sure the pins exist. It may enter m_csFilter a second time, which a
    // critical section allows on the same thread.
    GetPin(0);
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        // Nothing streamed, so there is nothing to stop.
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // The input goes first, so no new sample is taken; then the receive
    // lock waits for one that is under way.
    m_pInput->Inactive();
    CAutoLock receiving(&m_csReceive);
    // No Receive can be waiting for or filling an output buffer now, so the output pin can be shut
    // down.
    m_pOutput->Inactive();
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    GetPin(0);
    if (m_State == State_Paused) {
        // already there
    } else if (!m_pInput || !m_pInput->IsConnected()) {
        // Without an input nothing will ever come: say so downstream at
        // once instead of letting it wait.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            // Kept until Stop clears it, so pausing again after running does not send a second end
            // of stream.
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    } else if (!m_pOutput->IsConnected()) {
        // StartStreaming is left out, to match Stop, which calls StopStreaming only when both pins
        // are connected.
        m_State = State_Paused;
    } else {
        bool started = false;
        // Coming from running, streaming has already started and must not be started twice.
        if (m_State == State_Stopped) {
            CAutoLock receiving(&m_csReceive);
            hr = StartStreaming();
            started = SUCCEEDED(hr);
        }
        // This activates the pins, after which samples may arrive, so StartStreaming has to have
        // succeeded first.
        if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
        if (FAILED(hr) && started) {
            // The pins could not become active (an allocator that cannot
            // commit, say): the filter stays stopped, so what was started
            // is stopped again; a later Stop would find nothing to stop.
            CAutoLock receiving(&m_csReceive);
            StopStreaming();
        }
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

// Not pure, so a filter with its own Receive can do without it. One that keeps the base Receive
// must override it, or that Receive returns this error.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::StartStreaming() { return S_OK; }
HRESULT CTransformFilter::StopStreaming() { return S_OK; }

HRESULT CTransformFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CTransformFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CTransformFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }
HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

// On success the caller owns the reference in *out and has to release it.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* sample, IMediaSample** out) {
    *out = nullptr;
    REFERENCE_TIME start = 0, end = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &end));
    // If sample 5 was dropped, the request for sample 6 carries AM_GBF_PREVFRAMESKIPPED and its
    // output is marked as a discontinuity; the mark is then cleared, so sample 7 goes out with its
    // own flags.
    DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (sample->IsSyncPoint() != S_OK) flags |= AM_GBF_NOTASYNCPOINT;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(out, timed ? &start : nullptr, timed ? &end : nullptr, flags);
    if (FAILED(hr)) return hr;
    // The input's media type does not describe the output, so it is not copied. The copy must
    // precede SetDiscontinuity below, because it overwrites that flag.
    CopySampleProperties(sample, *out, false);
    // After a dropped sample the next one starts a new run.
    if (m_bSampleSkipped) (*out)->SetDiscontinuity(TRUE);
    // Cleared only once a buffer was obtained; if GetDeliveryBuffer fails, the mark stays for the
    // next sample.
    m_bSampleSkipped = FALSE;
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr)) return hr;
    hr = Transform(sample, out);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
    } else if (hr == S_FALSE) {
        // The transform chose to drop this sample; upstream carries on.
        m_bSampleSkipped = TRUE;
        // Returning S_FALSE from Receive would tell upstream to stop sending, so a dropped sample
        // is reported as S_OK. Other Transform results go back unchanged, with nothing delivered.
        hr = S_OK;
    }
    // Runs whether or not the sample was delivered; a downstream pin that keeps it holds a
    // reference of its own.
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK; }

HRESULT CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK; }

HRESULT CTransformFilter::EndFlush() { return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK; }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pOutput ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}
