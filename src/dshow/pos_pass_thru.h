// CPosPassThru: the seeking and position faces of a filter that does not
// decide positions itself. Every IMediaSeeking call is passed to the pin
// connected to the filter's input pin (the upstream filter, which knows the
// stream's duration and can seek), so that a graph can report and change
// the position through any filter in between; IMediaPosition, the older
// face in seconds, is answered through the same upstream IMediaSeeking. A
// transform's output pin hands it out; a renderer can hand it out on its
// filter. Its IUnknown is its owner's.
#pragma once

#include "dshow/sync.h"
#include "dshow/unknown.h"

class CBasePin;

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // owner: the object whose faces these are (the output pin, say); pin:
    // the input pin whose peer answers. Neither is referenced: both outlive
    // this object. The peer is read without the pin's lock, so that a
    // position asked on a streaming thread cannot wait for a state change.
    CPosPassThru(const char* name, LPUNKNOWN owner, HRESULT* result, CBasePin* pin);
    ~CPosPassThru() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // IDispatch, for IMediaPosition: through the platform's type library
    // where there is one.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // IMediaPosition: the upstream pin's IMediaSeeking, in seconds. Preroll
    // can be read but not set.
    STDMETHODIMP get_Duration(REFTIME* length) override;
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME time) override;
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME time) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* canSeek) override;
    STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

private:
    // The upstream pin's IMediaSeeking, referenced: VFW_E_NOT_CONNECTED
    // while the input is not connected, E_NOTIMPL when its peer cannot seek.
    HRESULT UpstreamSeeking(IMediaSeeking** seeking);
    // Runs call(upstream IMediaSeeking) and returns its result.
    template <typename Call> HRESULT PassUpstream(Call call);
    // The same for a call in media time (100 ns units), which IMediaPosition
    // needs: E_NOTIMPL when upstream counts in another format.
    template <typename Call> HRESULT PassUpstreamInMediaTime(Call call);
    // The type information of IMediaPosition, loaded on first use; null
    // where the platform has none.
    ITypeInfo* PositionTypeInfo();

    CBasePin* m_pPin;
    CCritSec m_typeInfoLock;
    ITypeInfo* m_pTypeInfo = nullptr;  // referenced
#ifdef _WIN32
    // Off Windows there is no type library to look for.
    bool m_typeInfoLooked = false;
#endif
};
