/*
 * Negotiates a connection between two pins and hands out enumerators over the types a pin
 * proposes. Connect passes through AgreeMediaType, which either tries one complete type or walks
 * proposals with TryMediaTypes; both routes end in AttemptConnection, which calls the peer's
 * ReceiveConnection. The peer pointer and agreed type change under the lock given at construction,
 * which Connect, ReceiveConnection and Disconnect take before calling the helpers. Derived pins
 * steer the outcome through CheckConnect, CheckMediaType, SetMediaType, CompleteConnect and
 * BreakConnect. An enumerator remembers the pin's type version and refuses to go on once it
 * changes, until Reset.
 */
#include "dshow/base_pin.h"

#include <new>

#include "dshow/wide_text.h"

namespace {

// Refusals that say only "not this type"; a more telling failure met while
// trying types is reported in their place.
bool isPlainRefusal(HRESULT hr) {
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED || hr == VFW_E_NO_ACCEPTABLE_TYPES;
}

}  // namespace

// result is written only on failure, so the caller must set it to a success code beforehand. A
// null pinName is allowed and is not reported as lack of memory. The filter pointer is stored
// without taking a reference.
CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      m_pName(dshow_text::wideDuplicate(pinName)),
      m_Connected(nullptr),
      m_dir(direction),
      m_pLock(lock),
      m_pFilter(filter),
      m_tStart(0),
      m_tStop(0x7FFFFFFFFFFFFFFFLL),
      m_dRate(1.0),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_TypeVersion(1) {
    if (pinName && !m_pName && result) *result = E_OUTOFMEMORY;
}

CBasePin::~CBasePin() {
    // A filter is destroyed only once nothing refers to it, so a connected
    // pin here means its peer still points at us: drop our side at least.
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Forwarding the count means that whoever holds this pin keeps the whole filter alive, so the
// filter pointer must be valid for the pin's entire life.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    // Held through the whole negotiation, including the calls into the peer, so no other thread
    // can connect or disconnect this pin between two attempts.
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    if (!type) return AgreeMediaType(receivePin, nullptr);
    HRESULT hr = S_OK;
    CMediaType wanted(*type, &hr);
    if (FAILED(hr)) return hr;
    return AgreeMediaType(receivePin, &wanted);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
    if (type && !type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 gives true == false, so the peer's types come
        // first, and pass 1 gives false == false, so ours follow. With the flag true the order is
        // reversed.
        const bool ours = (pass == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* types = nullptr;
        HRESULT hr = ours ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
        // A side that cannot list its types counts as having no proposals; the other side still
        // gets its turn.
        if (FAILED(hr) || !types) continue;
        hr = TryMediaTypes(receivePin, type, types);
        types->Release();
        if (SUCCEEDED(hr)) return S_OK;
        // Keeps the first telling failure: E_OUTOFMEMORY from pass 0 survives a later
        // VFW_E_TYPE_NOT_ACCEPTED, and also a second telling code.
        if (!isPlainRefusal(hr) && isPlainRefusal(failure)) failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* filterType, IEnumMediaTypes* types) {
    if (FAILED(types->Reset())) return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* proposal = nullptr;
        ULONG fetched = 0;
        // Anything but one delivered item ends the walk, so a list that goes out of sync midway is
        // treated like one that has run out.
        if (types->Next(1, &proposal, &fetched) != S_OK || fetched != 1 || !proposal) break;
        HRESULT copied = S_OK;
        CMediaType candidate(*proposal, &copied);
        // The candidate has its own copy by now. Freeing the proposal before the result is checked
        // keeps the early return from leaking it.
        DeleteMediaType(proposal);
        if (FAILED(copied)) return copied;
        if (filterType && !candidate.MatchesPartial(filterType)) continue;
        HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) return hr;
        if (!isPlainRefusal(hr) && isPlainRefusal(failure)) failure = hr;
    }
    return failure;
}

// Runs once per candidate type, so each failure must leave the pin unconnected and ready for the
// next try. BreakConnect is called even when CheckConnect itself refused, so an override must cope
// with a setup that is only partly done.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    // Only S_OK accepts. S_FALSE is a success code but a refusal here, and is turned into
    // VFW_E_TYPE_NOT_ACCEPTED below; returned as it is, it would look like a connection to the
    // caller.
    if (hr == S_OK) {
        // The peer is stored before SetMediaType and ReceiveConnection run, so overrides and calls
        // coming back from the peer already find it.
        m_Connected = receivePin;
        m_Connected->AddRef();
        hr = SetMediaType(type);
        if (SUCCEEDED(hr)) {
            hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(receivePin);
                if (SUCCEEDED(hr)) return S_OK;
                // The peer took the connection; tell it that it is off.
                receivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    // Here the peer is already cleared when BreakConnect runs, whereas DisconnectInternal calls it
    // with the peer still set; an override cannot rely on m_Connected.
    BreakConnect();
    return hr;
}

// The passive half of AttemptConnection: the same checks in the same order, but for the one type
// offered. It proposes no alternative; a failure returned here lets the connecting pin move on to
// its next candidate.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered(*type, &hr);
    if (SUCCEEDED(hr)) hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Drops this side only. The peer keeps its own pointer and reference until its own Disconnect is
// called.
STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
    if (!m_Connected) return S_FALSE;
    HRESULT hr = BreakConnect();
    // A failing BreakConnect leaves the pin connected, with its reference to the peer intact.
    if (FAILED(hr)) return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** peer) {
    if (!peer) return E_POINTER;
    CAutoLock lock(m_pLock);
    *peer = m_Connected;
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // The structure is filled in even though the call fails, so the caller finds null pointers
        // in it and has nothing to free.
        std::memset(type, 0, sizeof *type);
        type->bFixedSizeSamples = TRUE;
        type->lSampleSize = 1;
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = m_pFilter;
    // This reference passes to the caller, who must release info->pFilter.
    if (m_pFilter) m_pFilter->AddRef();
    info->dir = m_dir;
    dshow_text::wideCopy(info->achName, MAX_PIN_NAME, m_pName);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

// The pin's name serves as its id. The caller owns the returned string and frees it with
// CoTaskMemFree. The extra character is the terminator: a name of 2 characters takes 3 WCHARs, or
// 6 bytes.
STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    const size_t length = dshow_text::wideLength(m_pName);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!*id) return E_OUTOFMEMORY;
    dshow_text::wideCopy(*id, length + 1, m_pName);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    HRESULT hr = S_OK;
    CMediaType asked(*type, &hr);
    // Every failure becomes S_FALSE, even lack of memory while copying, so the caller gets a plain
    // yes or no.
    if (FAILED(hr)) return S_FALSE;
    hr = CheckMediaType(&asked);
    return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    CEnumMediaTypes* enumerator = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    *types = enumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    // The enumerator starts with a count of 0; this makes it 1, the caller's reference.
    enumerator->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION theirs;
    HRESULT hr = pin->QueryDirection(&theirs);
    if (FAILED(hr)) return hr;
    // Two inputs or two outputs cannot be joined. An override that skips this check loses that
    // guard.
    return theirs == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

// The enumerator takes any result but S_OK as the end of the list, so a pin that does not override
// this yields an empty list rather than an error.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, CEnumMediaTypes* copyFrom)
    : m_pPin(pin),
      m_Position(copyFrom ? copyFrom->m_Position : 0),
      m_Version(copyFrom ? copyFrom->m_Version : pin->GetMediaTypeVersion()),
      m_cRef(0) {
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IEnumMediaTypes) || IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
    LONG count = InterlockedDecrement(&m_cRef);
    // The count is kept in a local because m_cRef no longer exists after the delete.
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types) return E_POINTER;
    // Without fetched the caller could not tell how many slots were filled, so it may be null only
    // when one item is asked for.
    if (!fetched && count != 1) return E_INVALIDARG;
    if (fetched) *fetched = 0;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG given = 0;
    // With 3 types and position 0, a request for 5 fills 3 slots, leaves the position at 3 and
    // returns S_FALSE. The caller frees each type it receives.
    while (given < count) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) break;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            // The caller is told of no items on this path, so the copies already handed over are
            // freed here.
            for (ULONG i = 0; i < given; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        types[given++] = copy;
        ++m_Position;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG count) {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    // The pin has no count of its types to offer, so each one is fetched just to see that it
    // exists. From position 1 of 3, Skip(5) stops at 3 and returns S_FALSE.
    while (count > 0) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) return S_FALSE;
        ++m_Position;
        --count;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
    // Rereading the version is what makes an out-of-sync enumerator usable again.
    m_Version = m_pPin->GetMediaTypeVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
    if (!copy) return E_POINTER;
    if (OutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    CEnumMediaTypes* twin = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    *copy = twin;
    if (!twin) return E_OUTOFMEMORY;
    twin->AddRef();
    return S_OK;
}
