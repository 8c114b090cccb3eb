// CTransInPlaceFilter: a transform that works in the samples it receives
// and passes the same samples on. The same media type flows in and out (each
// pin offers the types of the filter on the other side), and where it can
// the filter uses one allocator for both connections, so data is copied
// only when the two pins end up with different allocators: when upstream
// insists on read-only samples, or when the two neighbours cannot agree on
// one allocator. Each received sample (or its copy in an output buffer) is
// handed to Transform(IMediaSample*), then delivered.
#pragma once

#include "dshow/transform_filter.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
public:
    CTransInPlaceInputPin(const char* objectName, CTransInPlaceFilter* filter, HRESULT* result, LPCWSTR pinName);

    // The downstream filter's proposals, once the output is connected.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

    // With the output connected, upstream is offered the downstream pin's
    // allocator, so that one allocator serves both connections.
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;

    BOOL ReadOnly() const { return m_bReadOnly; }

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
public:
    CTransInPlaceOutputPin(const char* objectName, CTransInPlaceFilter* filter, HRESULT* result, LPCWSTR pinName);

    // The upstream filter's proposals, once the input is connected.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Tries the input connection's allocator first, unless its samples are
    // read-only and the filter writes to them.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;

    // Replaces the connection's allocator (a reference is taken).
    void SetAllocator(IMemAllocator* allocator);
    IMemInputPin* ConnectedIMemInputPin() const { return m_pInputPin; }

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
public:
    // modifiesData says whether Transform writes to the samples; a filter
    // that only looks may share read-only samples.
    CTransInPlaceFilter(const char* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* result,
                        bool modifiesData = true);

    // The pins are named "Input" and "Output".
    CBasePin* GetPin(int index) override;

    // In place, the type does not change: everything the type check lets
    // through on one pin may flow out of the other.
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    // The pins offer their neighbours' types, never their own.
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    // The output buffers follow the input connection's.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Reconnects the other pin, so the type agreed on one side reaches the
    // other. Outside a graph there is no one to ask: the connection stands
    // when both pins carry the same type, and is refused with
    // VFW_E_NOT_IN_GRAPH when they would differ.
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) override;

    HRESULT Receive(IMediaSample* sample) override;

    // The work, in the sample itself. S_FALSE drops the sample.
    virtual HRESULT Transform(IMediaSample* sample) = 0;

    CTransInPlaceInputPin* InputPin() const { return static_cast<CTransInPlaceInputPin*>(m_pInput); }
    CTransInPlaceOutputPin* OutputPin() const { return static_cast<CTransInPlaceOutputPin*>(m_pOutput); }
    bool ModifiesData() const { return m_bModifiesData; }

protected:
    friend class CTransInPlaceInputPin;
    friend class CTransInPlaceOutputPin;

    HRESULT CreatePins() override;
    // The in-place form has no separate output sample.
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
    // An output buffer holding a copy of the sample's data and properties,
    // or null when none can be had.
    IMediaSample* Copy(IMediaSample* source);
    bool UsingDifferentAllocators() const;

    bool m_bModifiesData;
};
