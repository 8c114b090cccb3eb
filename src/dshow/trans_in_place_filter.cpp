#include "dshow/trans_in_place_filter.h"

#include <new>

namespace {

bool atLeast(const ALLOCATOR_PROPERTIES& actual, const ALLOCATOR_PROPERTIES& wanted) {
    return actual.cBuffers >= wanted.cBuffers && actual.cbBuffer >= wanted.cbBuffer && actual.cbAlign >= wanted.cbAlign;
}

}  // namespace

// ---- input pin ----

CTransInPlaceInputPin::CTransInPlaceInputPin(const char* objectName, CTransInPlaceFilter* filter, HRESULT* result,
                                             LPCWSTR pinName)
    : CTransformInputPin(objectName, filter, result, pinName), m_pTIPFilter(filter) {}

STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (!output->IsConnected()) {
        *types = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return output->GetConnected()->EnumMediaTypes(types);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* type) {
    HRESULT hr = m_pTIPFilter->CheckInputType(type);
    if (hr != S_OK) return hr;
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output->IsConnected()) return output->GetConnected()->QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output->IsConnected() && output->ConnectedIMemInputPin()) {
        HRESULT hr = output->ConnectedIMemInputPin()->GetAllocator(allocator);
        if (SUCCEEDED(hr) && *allocator) {
            output->SetAllocator(*allocator);
            return hr;
        }
    }
    // Without a downstream allocator, a memory allocator of our own helps
    // the upstream pin finish; NotifyAllocator sorts out the rest.
    return CBaseInputPin::GetAllocator(allocator);
}

STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    IMemInputPin* downstream = output->IsConnected() ? output->ConnectedIMemInputPin() : nullptr;
    if (!downstream) {
        // The output pin decides when it connects.
        return CBaseInputPin::NotifyAllocator(allocator, readOnly);
    }

    const bool mustCopy = readOnly && m_pTIPFilter->ModifiesData();
    if (!mustCopy && SUCCEEDED(downstream->NotifyAllocator(allocator, readOnly))) {
        output->SetAllocator(allocator);  // one allocator for both connections
        return CBaseInputPin::NotifyAllocator(allocator, readOnly);
    }

    // Samples will be copied into output buffers: the output needs an
    // allocator of its own, as large as the input's.
    IMemAllocator* outputAllocator = output->PeekAllocator();
    if (outputAllocator == allocator) outputAllocator = nullptr;
    if (outputAllocator) {
        outputAllocator->AddRef();
    } else if (FAILED(downstream->GetAllocator(&outputAllocator)) || !outputAllocator ||
               outputAllocator == allocator) {
        if (outputAllocator) outputAllocator->Release();
        outputAllocator = nullptr;
        HRESULT made = CreateMemoryAllocator(&outputAllocator);
        if (FAILED(made)) return made;
    }

    ALLOCATOR_PROPERTIES wanted = {}, actual = {};
    HRESULT hr = allocator->GetProperties(&wanted);
    if (SUCCEEDED(hr)) {
        if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
        hr = outputAllocator->SetProperties(&wanted, &actual);
        if (SUCCEEDED(hr) && !atLeast(actual, wanted)) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) hr = downstream->NotifyAllocator(outputAllocator, FALSE);
    if (SUCCEEDED(hr)) output->SetAllocator(outputAllocator);
    outputAllocator->Release();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::NotifyAllocator(allocator, readOnly);
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
    if (!properties) return E_POINTER;
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output->IsConnected() && output->ConnectedIMemInputPin())
        return output->ConnectedIMemInputPin()->GetAllocatorRequirements(properties);
    return E_NOTIMPL;
}

// ---- output pin ----

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const char* objectName, CTransInPlaceFilter* filter, HRESULT* result,
                                               LPCWSTR pinName)
    : CTransformOutputPin(objectName, filter, result, pinName), m_pTIPFilter(filter) {}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    if (!input->IsConnected()) {
        *types = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return input->GetConnected()->EnumMediaTypes(types);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* type) {
    // While copying between two allocators the input buffers are sized for
    // the current type; it cannot change under a running filter.
    if (m_pTIPFilter->UsingDifferentAllocators() && !m_pFilter->IsStopped())
        return *type == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = m_pTIPFilter->CheckInputType(type);
    if (hr != S_OK) return hr;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    if (input->IsConnected()) return input->GetConnected()->QueryAccept(type) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    IMemAllocator* shared = input->IsConnected() ? input->PeekAllocator() : nullptr;
    if (shared && !(input->ReadOnly() && m_pTIPFilter->ModifiesData())) {
        ALLOCATOR_PROPERTIES request = {};
        pin->GetAllocatorRequirements(&request);
        if (request.cbAlign == 0) request.cbAlign = 1;
        if (SUCCEEDED(DecideBufferSize(shared, &request)) && SUCCEEDED(pin->NotifyAllocator(shared, input->ReadOnly()))) {
            shared->AddRef();
            *allocator = shared;
            return S_OK;
        }
    }
    return CTransformOutputPin::DecideAllocator(pin, allocator);
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* allocator) {
    if (allocator) allocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = allocator;
}

// ---- filter ----

CTransInPlaceFilter::CTransInPlaceFilter(const char* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT*,
                                         bool modifiesData)
    : CTransformFilter(name, outer, clsid), m_bModifiesData(modifiesData) {}

HRESULT CTransInPlaceFilter::CreatePins() {
    HRESULT hr = S_OK;
    m_pInput = new (std::nothrow) CTransInPlaceInputPin("TransInPlace input pin", this, &hr, OLESTR("Input"));
    if (!m_pInput) return E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        m_pOutput = new (std::nothrow) CTransInPlaceOutputPin("TransInPlace output pin", this, &hr, OLESTR("Output"));
    if (!m_pOutput && SUCCEEDED(hr)) hr = E_OUTOFMEMORY;
    return hr;
}

CBasePin* CTransInPlaceFilter::GetPin(int index) { return CTransformFilter::GetPin(index); }

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    ALLOCATOR_PROPERTIES wanted = {};
    IMemAllocator* inputAllocator = InputPin()->IsConnected() ? InputPin()->PeekAllocator() : nullptr;
    if (inputAllocator) {
        HRESULT hr = inputAllocator->GetProperties(&wanted);
        if (FAILED(hr)) return hr;
    } else {
        // Nothing to go by yet: the smallest pool. The input's connection
        // sets the real size when it comes.
        wanted.cBuffers = 1;
        wanted.cbBuffer = 1;
    }
    if (wanted.cBuffers < request->cBuffers) wanted.cBuffers = request->cBuffers;
    if (wanted.cbBuffer < request->cbBuffer) wanted.cbBuffer = request->cbBuffer;
    if (wanted.cbAlign < request->cbAlign) wanted.cbAlign = request->cbAlign;
    if (wanted.cbAlign <= 0) wanted.cbAlign = 1;
    if (wanted.cbPrefix < request->cbPrefix) wanted.cbPrefix = request->cbPrefix;
    if (wanted.cBuffers <= 0) wanted.cBuffers = 1;
    if (wanted.cbBuffer <= 0) wanted.cbBuffer = 1;

    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr)) return hr;
    return atLeast(actual, wanted) ? S_OK : E_FAIL;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
    const bool typesDiffer = m_pInput->IsConnected() && m_pOutput->IsConnected() &&
                             m_pInput->CurrentMediaType() != m_pOutput->CurrentMediaType();
    HRESULT hr = S_OK;
    if (direction == PINDIR_OUTPUT) {
        // The input is reconnected with the type the output settled on, and
        // its upstream pin meets the downstream allocator on the way.
        if (m_pInput->IsConnected()) hr = ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
    } else if (typesDiffer) {
        hr = ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
    }
    // Pins connected directly, outside a graph, keep what they agreed while
    // both carry the same type: the pins settle the allocators between them.
    // Two different types would pass one type's data off as the other's, so
    // without a graph to reconnect the other pin that connection is refused.
    return hr == VFW_E_NOT_IN_GRAPH && !typesDiffer ? S_OK : hr;
}

bool CTransInPlaceFilter::UsingDifferentAllocators() const {
    return InputPin()->PeekAllocator() != OutputPin()->PeekAllocator();
}

IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* source) {
    REFERENCE_TIME start = 0, end = 0;
    const bool timed = SUCCEEDED(source->GetTime(&start, &end));
    DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    if (source->IsSyncPoint() != S_OK) flags |= AM_GBF_NOTASYNCPOINT;

    IMediaSample* copy = nullptr;
    if (FAILED(OutputPin()->GetDeliveryBuffer(&copy, timed ? &start : nullptr, timed ? &end : nullptr, flags)) || !copy)
        return nullptr;

    BYTE* from = nullptr;
    BYTE* to = nullptr;
    const LONG length = source->GetActualDataLength();
    if (FAILED(source->GetPointer(&from)) || FAILED(copy->GetPointer(&to)) || length > copy->GetSize() ||
        FAILED(copy->SetActualDataLength(length))) {
        copy->Release();
        return nullptr;
    }
    if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));
    CopySampleProperties(source, copy, true);
    return copy;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
    // The input pin has taken a type the sample announced; in place the same
    // type flows out, with the sample that carries it downstream.
    AM_MEDIA_TYPE* announced = nullptr;
    if (sample->GetMediaType(&announced) == S_OK && announced) {
        DeleteMediaType(announced);
        m_pOutput->CurrentMediaType() = m_pInput->CurrentMediaType();
    }

    IMediaSample* working = sample;
    const bool copying = UsingDifferentAllocators();
    if (copying) {
        working = Copy(sample);
        if (!working) return E_UNEXPECTED;
    }
    HRESULT hr = Transform(working);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(working);
        m_bSampleSkipped = FALSE;
    } else if (hr == S_FALSE) {
        // A dropped sample is the transform's private choice: upstream goes
        // on sending (S_FALSE from Receive would tell it to stop).
        m_bSampleSkipped = TRUE;
        hr = S_OK;
    }
    if (copying) working->Release();
    return hr;
}
