// CBaseFilter: IBaseFilter (with IMediaFilter and IPersist) over a set of
// pins that a derived class provides, the Stop, Pause and Run state
// machine, the reference clock, membership of a filter graph, and the
// IAMovieSetup face. CEnumPins walks the filter's pins.
#pragma once

#include "dshow/setup_data.h"
#include "dshow/sync.h"
#include "dshow/unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // lock guards the filter's state and its pins' connections; it belongs
    // to the derived class and must outlive the filter.
    CBaseFilter(const char* name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid);
    CBaseFilter(const char* name, LPUNKNOWN outer, CCritSec* lock, REFCLSID clsid, HRESULT* result);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* classId) override;

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

    // IAMovieSetup
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;
    // What Register and Unregister describe to the filter mapper.
    virtual LPAMOVIESETUP_FILTER GetSetupData() { return nullptr; }

    // The pins, numbered from 0. GetPin gives no reference.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    // Changes whenever the set of pins changes, so enumerators notice.
    virtual LONG GetPinVersion() { return m_PinVersion; }
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

    BOOL IsActive() const { return m_State != State_Stopped; }
    BOOL IsStopped() const { return m_State == State_Stopped; }
    FILTER_STATE State() const { return m_State; }

    // The graph the filter was added to (no reference), or null.
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    // Posts an event to the graph's event sink; E_NOTIMPL outside a graph
    // (or in one without a sink). EC_COMPLETE names this filter as its
    // second parameter, as the graph expects.
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);
    // Asks the graph to reconnect a pin; VFW_E_NOT_IN_GRAPH outside a graph.
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type);

    CCritSec* FilterLock() const { return m_pLock; }

protected:
    FILTER_STATE m_State;
    IReferenceClock* m_pClock;  // referenced
    REFERENCE_TIME m_tStart;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName;          // the name given by JoinFilterGraph
    IFilterGraph* m_pGraph;  // not referenced: the graph holds the filter
    IMediaEventSink* m_pSink;  // the graph's event sink, not referenced either
    LONG volatile m_PinVersion;
};

class CEnumPins : public IEnumPins {
public:
    // Starts at the first pin, or where another enumerator stands.
    CEnumPins(CBaseFilter* filter, CEnumPins* copyFrom);
    virtual ~CEnumPins();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** copy) override;

private:
    bool OutOfSync() const { return m_Version != m_pFilter->GetPinVersion(); }

    CBaseFilter* m_pFilter;  // referenced
    int m_Position;
    LONG m_Version;
    LONG volatile m_cRef;
};
