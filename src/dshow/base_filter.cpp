#include "dshow/base_filter.h"

#include <new>

#include "dshow/base_pin.h"
#include "dshow/setup_registration.h"
#include "dshow/wide_text.h"

// The lock is borrowed and never deleted here, so it must outlive the filter.
CBaseFilter::CBaseFilter(const char* name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, outer),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(lock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1) {}

CBaseFilter::CBaseFilter(const char* name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(name, outer, lock, clsid) {}

// Only the name and the clock are owned; the graph and sink pointers carry no reference to give
// back.
CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
    if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IBaseFilter)) return GetInterface(static_cast<IBaseFilter*>(this), object);
    if (IsEqualGUID(iid, IID_IMediaFilter)) return GetInterface(static_cast<IMediaFilter*>(this), object);
    if (IsEqualGUID(iid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), object);
    if (IsEqualGUID(iid, IID_IAMovieSetup)) return GetInterface(static_cast<IAMovieSetup*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = m_clsid;
    return S_OK;
}

// Only connected pins take part in state changes, so a pin never has to
// wonder whether it is active without a peer.
STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        // Every connected pin is made inactive even if one of them fails.
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                // The first failure is the one reported; later ones do not replace it.
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    // Set even after a failure, so the filter is stopped whatever this returns.
    m_State = State_Stopped;
    return result;
}

// Activates the pins only when coming from the stopped state. From running, just the state changes
// and the pins are not called.
STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) {
                    // The filter stays stopped: the pins made active so far
                    // become inactive again.
                    for (int j = 0; j < i; ++j) {
                        CBasePin* active = GetPin(j);
                        if (active && active->IsConnected()) active->Inactive();
                    }
                    return hr;
                }
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// Takes the lock and then calls Pause, which takes it again, so the lock must allow re-entry by
// the same thread.
STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        // Pause is virtual: a derived filter's own pausing runs first.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    // Stored before the pins are started, so they can already rely on it. On a filter that is
    // already running this is the only effect.
    m_tStart = start;
    if (m_State == State_Paused) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    // Reached only when every connected pin has accepted the start.
    m_State = State_Running;
    return S_OK;
}

// Answers at once with the current state; the timeout is not used.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released: if both are the same object, the
    // reverse order could destroy it. Null simply removes the clock.
    if (clock) clock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    // Taken under the lock, so SetSyncSource cannot release the clock between the copy and this
    // call. Without a clock the caller gets null and S_OK.
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    CEnumPins* enumerator = new (std::nothrow) CEnumPins(this, nullptr);
    *pins = enumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    // The enumerator starts with a count of 0; this is the caller's reference.
    enumerator->AddRef();
    return S_OK;
}

// Compares against each pin's Name(), and the first match wins. The caller must release the pin it
// gets.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate && dshow_text::wideEqual(candidate->Name(), id)) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    dshow_text::wideCopy(info->achName, MAX_FILTER_NAME, m_pName);
    info->pGraph = m_pGraph;
    // The caller owns this reference and must release info->pGraph when it is not null.
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

// Called with a graph to join it and with null to leave, which also clears the sink and the name.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    // The graph owns the filter, so the filter keeps no reference on it,
    // nor on its event sink, which is the graph too.
    m_pGraph = graph;
    m_pSink = nullptr;
    // The query adds a reference that is released at once, leaving a plain pointer. It can be used
    // only while the filter is in the graph.
    if (graph && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink))) &&
        m_pSink)
        m_pSink->Release();
    else
        m_pSink = nullptr;
    delete[] m_pName;
    m_pName = nullptr;
    if (graph && name) {
        // A private copy, so the caller's string need not stay alive. If it fails, the filter has
        // joined the graph but has no name.
        m_pName = dshow_text::wideDuplicate(name);
        if (!m_pName) return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

// Both go through the platform's filter mapper (its first face, of the
// FilterMapper class). A filter without setup data has nothing to register:
// S_FALSE.
namespace {

// Shared by registering and unregistering, which differ only in `step`. COM must be initialised on
// the calling thread, and the mapper is released whether or not the step succeeds.
HRESULT withFilterMapper(LPAMOVIESETUP_FILTER setup, HRESULT (*step)(const AMOVIESETUP_FILTER&, IFilterMapper*)) {
    if (!setup) return S_FALSE;
    IFilterMapper* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                  reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) return hr;
    hr = step(*setup, mapper);
    mapper->Release();
    return hr;
}

}  // namespace

STDMETHODIMP CBaseFilter::Register() { return withFilterMapper(GetSetupData(), registerFilterSetup); }
STDMETHODIMP CBaseFilter::Unregister() { return withFilterMapper(GetSetupData(), unregisterFilterSetup); }

HRESULT CBaseFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink) return E_NOTIMPL;
    // For this event the caller's second parameter is replaced by the filter itself, as the graph
    // expects to learn who has finished.
    if (eventCode == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(eventCode, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type) {
    CAutoLock lock(m_pLock);
    if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
#ifdef _WIN32
    // With the type, when the pin's peer takes it. Without one the peer
    // picks its own first type again, and the platform's graph (Wine's)
    // reconnects at once, inside the connection that asked: the pins then
    // settle on the peer's type, or the connection under way finds its
    // receiving pin taken and fails.
    IPin* peer = nullptr;
    if (type && pin && SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
        const bool taken = peer->QueryAccept(type) == S_OK;
        peer->Release();
        IFilterGraph2* graph = nullptr;
        if (taken && SUCCEEDED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph))) && graph) {
            const HRESULT hr = graph->ReconnectEx(pin, type);
            graph->Release();
            return hr;
        }
    }
#endif
    return m_pGraph->Reconnect(pin);
}

// A copy continues from the same position and version as its source; a fresh enumerator starts at
// pin 0 with the filter's current version. The count starts at 0, so the creator must call AddRef.
CEnumPins::CEnumPins(CBaseFilter* filter, CEnumPins* copyFrom)
    : m_pFilter(filter),
      m_Position(copyFrom ? copyFrom->m_Position : 0),
      m_Version(copyFrom ? copyFrom->m_Version : filter->GetPinVersion()),
      m_cRef(0) {
    // Keeps the filter, and with it the pin list, alive for as long as the enumerator exists.
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IEnumPins) || IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) delete this;
    // Uses the local copy, because the member is gone once the object has been deleted.
    return static_cast<ULONG>(count);
}

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    // The number of pins delivered may be left unreported only when one is asked for, since the
    // return code then tells it.
    if (!fetched && count != 1) return E_INVALIDARG;
    // Zeroed before the version check, so a failing call also reports no pins.
    if (fetched) *fetched = 0;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG given = 0;
    while (given < count && m_Position < m_pFilter->GetPinCount()) {
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        if (!pin) break;
        // One reference for each pin handed out, which the caller must release.
        pin->AddRef();
        pins[given++] = pin;
    }
    if (fetched) *fetched = given;
    // With three pins and position 2, asking for 5 delivers one pin and returns S_FALSE. Asking
    // for 0 returns S_OK.
    return given == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    const int left = m_pFilter->GetPinCount() - m_Position;
    // Compared in 64 bits, so a count beyond the range of int does not turn negative. With three
    // pins and position 1, Skip(2) succeeds, while Skip(5) stops at the end and returns S_FALSE.
    if (static_cast<LONGLONG>(count) > left) {
        m_Position += left;
        return S_FALSE;
    }
    m_Position += static_cast<int>(count);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    // Adopts the current version without checking the old one, so a caller told
    // VFW_E_ENUM_OUT_OF_SYNC can start over here.
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** copy) {
    if (!copy) return E_POINTER;
    if (OutOfSync()) {
        *copy = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // The twin takes its own reference on the filter and afterwards moves independently of this
    // enumerator.
    CEnumPins* twin = new (std::nothrow) CEnumPins(m_pFilter, this);
    *copy = twin;
    if (!twin) return E_OUTOFMEMORY;
    twin->AddRef();
    return S_OK;
}
