// CBasePin: one connection point of a filter. It negotiates a media type
// with a peer (trying the peer's proposals and its own), keeps the peer and
// the agreed type, and answers the IPin questions. Its reference count is
// its filter's. CEnumMediaTypes lists the types a pin proposes.
#pragma once

#include "dshow/base_filter.h"
#include "dshow/media_type.h"

class CBasePin : public CUnknown, public IPin {
public:
    CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // A pin lives and dies with its filter: its references are the filter's.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** peer) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    // Remembers the segment; a filter passes it on where it has outputs.
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // What a derived pin decides.
    // S_OK when the pin can take the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The agreed type is being set (the base stores it).
    virtual HRESULT SetMediaType(const CMediaType* type);
    // Whether this peer will do at all, before any type is looked at.
    virtual HRESULT CheckConnect(IPin* pin);
    // Undoes whatever CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect();
    // The connection is made; last chance to refuse it.
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // The pin's own proposals, from position 0 on; VFW_S_NO_MORE_ITEMS past
    // the last. The base proposes nothing.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
    void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

    // State changes of the filter, for connected pins only.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    CMediaType& CurrentMediaType() { return m_mt; }
    LPWSTR Name() const { return m_pName; }
    PIN_DIRECTION Direction() const { return m_dir; }
    BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(bool canReconnect) { m_bCanReconnectWhenActive = canReconnect; }

    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

protected:
    // Agreement: a fully specified type is tried alone; otherwise the
    // peer's proposals, then our own (or the other way round), each filtered
    // by the partial type when one is given.
    virtual HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    virtual HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* filterType, IEnumMediaTypes* types);
    virtual HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Drops the peer; S_FALSE when there was none.
    HRESULT DisconnectInternal();

    WCHAR* m_pName;
    IPin* m_Connected;  // referenced
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart;
    REFERENCE_TIME m_tStop;
    double m_dRate;
    bool m_bRunTimeError;
    bool m_bCanReconnectWhenActive;
    bool m_bTryMyTypesFirst;
    LONG volatile m_TypeVersion;
};

class CEnumMediaTypes : public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pin, CEnumMediaTypes* copyFrom);
    virtual ~CEnumMediaTypes();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** copy) override;

private:
    bool OutOfSync() const { return m_Version != m_pPin->GetMediaTypeVersion(); }

    CBasePin* m_pPin;  // referenced
    int m_Position;
    LONG m_Version;
    LONG volatile m_cRef;
};
