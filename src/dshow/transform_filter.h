// CTransformFilter: a filter with one input and one output pin that turns
// each input sample into an output sample. The derived class decides the
// types (CheckInputType, CheckTransform, GetMediaType), the buffers
// (DecideBufferSize) and the work (Transform); the base runs the pins, the
// state changes, StartStreaming and StopStreaming, and passes end of
// stream, flushing and new segments downstream.
#pragma once

#include "dshow/input_pin.h"
#include "dshow/output_pin.h"
#include "dshow/pos_pass_thru.h"

#include <atomic>

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const char* objectName, CTransformFilter* filter, HRESULT* result, LPCWSTR pinName);

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

protected:
    CTransformFilter* m_pTransformFilter;
};

// The output pin answers IMediaSeeking and IMediaPosition by passing them to
// the filter's upstream pin (CPosPassThru, made on the first request), so
// that a graph can report and change the stream's position through it.
class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* result, LPCWSTR pinName);
    ~CTransformOutputPin() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;

protected:
    CTransformFilter* m_pTransformFilter;

private:
    CCritSec m_positionLock;
    CPosPassThru* m_pPosition = nullptr;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* name, LPUNKNOWN outer, REFCLSID clsid);
    ~CTransformFilter() override;

    // The two pins, made together on the first request.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    // A pin by its id; "In" and "Out" are understood as well.
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // What the derived filter decides.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
    virtual HRESULT CheckInputType(const CMediaType* in) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;

    // Called when the filter, with both pins connected, leaves the stopped
    // state, and when it returns to it.
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();

    // Hooks around each pin's connection; the base does nothing.
    virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type);
    virtual HRESULT CheckConnect(PIN_DIRECTION direction, IPin* pin);
    virtual HRESULT BreakConnect(PIN_DIRECTION direction);
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receivePin);

    // The receive path and the stream control calls from the input pin.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // An output buffer carrying the input sample's times and flags.
    HRESULT InitializeOutputSample(IMediaSample* sample, IMediaSample** out);

protected:
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

    // Makes the pins; the in-place filter makes its own kind.
    virtual HRESULT CreatePins();

    BOOL m_bEOSDelivered;    // end of stream sent while pausing unconnected
    BOOL m_bSampleSkipped;   // a Transform dropped a sample
    BOOL m_bQualityChanged;

    CCritSec m_csFilter;   // state and connections
    CCritSec m_csReceive;  // the streaming path

    // Made together on the first GetPin; read directly only once made.
    CTransformInputPin* m_pInput;
    CTransformOutputPin* m_pOutput;
    std::atomic<bool> m_pinsMade{false};
};

// Copies the times, media times and flags of one sample to another (and its
// media type change when withMediaType is set).
void CopySampleProperties(IMediaSample* from, IMediaSample* to, bool withMediaType);
