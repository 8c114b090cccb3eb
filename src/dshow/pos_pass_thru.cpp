// Passing seeking and position requests upstream, and the type information
// of IMediaPosition for clients that reach it by name.
#include "dshow/pos_pass_thru.h"

#include <cmath>

#ifdef _WIN32
#include <oleauto.h>
#endif

#include "dshow/base_pin.h"

namespace {

constexpr double unitsPerSecond = 10000000.0;  // media time counts 100 ns

#ifdef _WIN32
// The platform's type library of its graph control faces, IMediaPosition's among them.
constexpr GUID quartzTypeLibrary = {0x56A868B0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
#endif

// Rounds to the nearest unit, so 1.5 seconds gives 15000000. A plain cast would cut a product that
// falls just under a whole number one unit short.
LONGLONG mediaTimeOf(REFTIME seconds) { return static_cast<LONGLONG>(std::llround(seconds * unitsPerSecond)); }
// The inverse of mediaTimeOf: 25000000 units give 2.5 seconds.
REFTIME secondsOf(LONGLONG mediaTime) { return static_cast<REFTIME>(mediaTime) / unitsPerSecond; }

}  // namespace

// No AddRef is made on the pin here, and the destructor releases only the type information, so the
// pin has to outlive this object.
CPosPassThru::CPosPassThru(const char* name, LPUNKNOWN owner, HRESULT* result, CBasePin* pin)
    : CUnknown(name, owner, result), m_pPin(pin) {}

CPosPassThru::~CPosPassThru() {
    if (m_pTypeInfo) m_pTypeInfo->Release();
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), object);
    // IMediaPosition derives from IDispatch, so one pointer answers for both. The casts matter:
    // each interface has its own base within the object, and a bare this could hand out the wrong
    // method table.
    if (IsEqualGUID(iid, IID_IMediaPosition) || IsEqualGUID(iid, IID_IDispatch))
        return GetInterface(static_cast<IMediaPosition*>(this), object);
    // Everything else, IUnknown included, is left to the base class.
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CPosPassThru::UpstreamSeeking(IMediaSeeking** seeking) {
    *seeking = nullptr;
    // The peer is looked up anew on each request, so a reconnected pin is followed without any
    // notice to this object. The pointer is borrowed and not released here.
    IPin* peer = m_pPin ? m_pPin->GetConnected() : nullptr;
    if (!peer) return VFW_E_NOT_CONNECTED;
    // On success the caller owns the interface reference and must release it. A peer without
    // IMediaSeeking is reported as E_NOTIMPL, which keeps it distinct from having no peer at all.
    if (FAILED(peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking))) || !*seeking) {
        *seeking = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

// Runs one call against the upstream interface and holds the reference just for its duration. If
// the interface cannot be had, the call is not run and the caller's output parameters stay
// untouched.
template <typename Call> HRESULT CPosPassThru::PassUpstream(Call call) {
    IMediaSeeking* upstream = nullptr;
    HRESULT hr = UpstreamSeeking(&upstream);
    if (FAILED(hr)) return hr;
    hr = call(upstream);
    upstream->Release();
    return hr;
}

template <typename Call> HRESULT CPosPassThru::PassUpstreamInMediaTime(Call call) {
    return PassUpstream([&](IMediaSeeking* upstream) {
        // Positions are bare numbers whose unit depends on the format in force upstream. If that
        // were frames, a position of 250 would be mistaken for 25 microseconds, so any other
        // format is refused instead of converted.
        if (upstream->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) return E_NOTIMPL;
        return call(upstream);
    });
}

// ---- IMediaSeeking: each call as it is, upstream ----

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities) {
    // The pointer goes up unexamined, as in the other forwarding methods; checking it for null is
    // left to the upstream object.
    return PassUpstream([&](IMediaSeeking* up) { return up->GetCapabilities(capabilities); });
}
// The mask is both input and output, so the caller's variable itself is passed on for upstream to
// write its answer into.
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities) {
    return PassUpstream([&](IMediaSeeking* up) { return up->CheckCapabilities(capabilities); });
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) {
    return PassUpstream([&](IMediaSeeking* up) { return up->IsFormatSupported(format); });
}
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) {
    return PassUpstream([&](IMediaSeeking* up) { return up->QueryPreferredFormat(format); });
}
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetTimeFormat(format); });
}
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) {
    return PassUpstream([&](IMediaSeeking* up) { return up->IsUsingTimeFormat(format); });
}
// This reaches beyond IMediaSeeking: once another format than media time is selected, the
// IMediaPosition methods that deal in seconds return E_NOTIMPL until it is set back.
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) {
    return PassUpstream([&](IMediaSeeking* up) { return up->SetTimeFormat(format); });
}
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetDuration(duration); });
}
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetStopPosition(stop); });
}
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetCurrentPosition(current); });
}
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat) {
    return PassUpstream(
        [&](IMediaSeeking* up) { return up->ConvertTimeFormat(target, targetFormat, source, sourceFormat); });
}
// Both positions are passed as pointers because, depending on the flags, upstream may write the
// resulting times back through them.
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    return PassUpstream([&](IMediaSeeking* up) { return up->SetPositions(current, currentFlags, stop, stopFlags); });
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetPositions(current, stop); });
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetAvailable(earliest, latest); });
}
STDMETHODIMP CPosPassThru::SetRate(double rate) {
    return PassUpstream([&](IMediaSeeking* up) { return up->SetRate(rate); });
}
STDMETHODIMP CPosPassThru::GetRate(double* rate) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetRate(rate); });
}
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) {
    return PassUpstream([&](IMediaSeeking* up) { return up->GetPreroll(preroll); });
}

// ---- IMediaPosition: seconds, through the upstream IMediaSeeking ----

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) {
    // Null is rejected before anything is asked upstream, and the caller's variable is written
    // only when the upstream call succeeds. The other getters in seconds follow the same pattern.
    if (!length) return E_POINTER;
    return PassUpstreamInMediaTime([&](IMediaSeeking* up) {
        LONGLONG duration = 0;
        HRESULT hr = up->GetDuration(&duration);
        if (SUCCEEDED(hr)) *length = secondsOf(duration);
        return hr;
    });
}

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) {
    return PassUpstreamInMediaTime([&](IMediaSeeking* up) {
        // SetPositions takes an address, hence the local. For 2.5 seconds it receives 25000000,
        // and the NoPositioning flag with a null pointer leaves the stop time alone.
        LONGLONG position = mediaTimeOf(time);
        return up->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    });
}

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    return PassUpstreamInMediaTime([&](IMediaSeeking* up) {
        LONGLONG position = 0;
        HRESULT hr = up->GetCurrentPosition(&position);
        if (SUCCEEDED(hr)) *time = secondsOf(position);
        return hr;
    });
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) {
    if (!time) return E_POINTER;
    return PassUpstreamInMediaTime([&](IMediaSeeking* up) {
        LONGLONG stop = 0;
        HRESULT hr = up->GetStopPosition(&stop);
        if (SUCCEEDED(hr)) *time = secondsOf(stop);
        return hr;
    });
}

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) {
    return PassUpstreamInMediaTime([&](IMediaSeeking* up) {
        LONGLONG stop = mediaTimeOf(time);
        // The mirror of put_CurrentPosition: only the stop time moves, and playback stays where it
        // is.
        return up->SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
    });
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) {
    if (!time) return E_POINTER;
    return PassUpstreamInMediaTime([&](IMediaSeeking* up) {
        LONGLONG preroll = 0;
        HRESULT hr = up->GetPreroll(&preroll);
        // Preroll is a length of time, not a position, but it is counted in the same units and
        // converts the same way.
        if (SUCCEEDED(hr)) *time = secondsOf(preroll);
        return hr;
    });
}

// IMediaSeeking has no way to set the preroll.
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

// A rate is a plain ratio, so it needs no conversion and works in whatever time format upstream
// uses.
STDMETHODIMP CPosPassThru::put_Rate(double rate) { return SetRate(rate); }

STDMETHODIMP CPosPassThru::get_Rate(double* rate) {
    // GetRate would forward a null pointer unexamined, so this method checks it first.
    if (!rate) return E_POINTER;
    return GetRate(rate);
}

STDMETHODIMP CPosPassThru::CanSeekForward(LONG* canSeek) {
    if (!canSeek) return E_POINTER;
    return PassUpstream([&](IMediaSeeking* up) {
        // CheckCapabilities may change the mask it is given, so each query uses a fresh local.
        DWORD wanted = AM_SEEKING_CanSeekForwards;
        *canSeek = up->CheckCapabilities(&wanted) == S_OK ? OATRUE : OAFALSE;
        return S_OK;
    });
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* canSeek) {
    if (!canSeek) return E_POINTER;
    // As in CanSeekForward, the answer requires exactly S_OK: S_FALSE is also a success code but
    // means the capability is lacking, so SUCCEEDED would give a false yes. An upstream error also
    // reads as no, while a missing peer fails the whole call and leaves canSeek unwritten.
    return PassUpstream([&](IMediaSeeking* up) {
        DWORD wanted = AM_SEEKING_CanSeekBackwards;
        *canSeek = up->CheckCapabilities(&wanted) == S_OK ? OATRUE : OAFALSE;
        return S_OK;
    });
}

// ---- IDispatch ----

ITypeInfo* CPosPassThru::PositionTypeInfo() {
    // The lock spans both the test and the load, so two threads asking at once cannot both load
    // and lose a reference. The returned pointer is borrowed: this object keeps the reference
    // until its destructor.
    CAutoLock lock(&m_typeInfoLock);
#ifdef _WIN32
    if (!m_typeInfoLooked) {
        // Set before the attempt, so a failed load is not repeated; from then on each request gets
        // null at once.
        m_typeInfoLooked = true;
        ITypeLib* library = nullptr;
        if (SUCCEEDED(LoadRegTypeLib(quartzTypeLibrary, 1, 0, LOCALE_SYSTEM_DEFAULT, &library)) && library) {
            // The reference obtained here is the one the destructor releases. The library served
            // only for the lookup and is let go straight afterwards.
            if (FAILED(library->GetTypeInfoOfGuid(IID_IMediaPosition, &m_pTypeInfo))) m_pTypeInfo = nullptr;
            library->Release();
        }
    }
#endif
    // Off Windows there are no type libraries: the face is reached through
    // its methods only.
    return m_pTypeInfo;
}

// The count is 1 only if the type information could really be loaded, so it agrees with what
// GetTypeInfo can deliver.
STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = PositionTypeInfo() ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CPosPassThru::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    ITypeInfo* typeInfo = PositionTypeInfo();
    // Index 0 is the sole valid one, and even that is a bad index when no type information exists.
    if (index != 0 || !typeInfo) return DISP_E_BADINDEX;
    // PositionTypeInfo lends its pointer, so the caller's copy needs a reference of its own to
    // release.
    typeInfo->AddRef();
    *info = typeInfo;
    return S_OK;
}

STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID iid, [[maybe_unused]] LPOLESTR* names,
                                         [[maybe_unused]] UINT count, LCID, [[maybe_unused]] DISPID* ids) {
    // IDispatch reserves this parameter, and IID_NULL is its only permitted value.
    if (!IsEqualGUID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
#ifdef _WIN32
    // Names are resolved from the type information, which yields the ids that Invoke expects.
    // Without it the call falls through to E_NOTIMPL.
    if (ITypeInfo* typeInfo = PositionTypeInfo()) return DispGetIDsOfNames(typeInfo, names, count, ids);
#endif
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::Invoke([[maybe_unused]] DISPID id, REFIID iid, LCID, [[maybe_unused]] WORD flags,
                                  [[maybe_unused]] DISPPARAMS* parameters, [[maybe_unused]] VARIANT* result,
                                  [[maybe_unused]] EXCEPINFO* exception, [[maybe_unused]] UINT* argumentError) {
    if (!IsEqualGUID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
#ifdef _WIN32
    // DispInvoke calls through the method table that the type information describes, so it must be
    // given the IMediaPosition pointer; another base of this object would run the wrong methods. A
    // property such as Rate ends up in get_Rate or put_Rate, depending on flags.
    if (ITypeInfo* typeInfo = PositionTypeInfo())
        return DispInvoke(static_cast<IMediaPosition*>(this), typeInfo, id, flags, parameters, result, exception,
                          argumentError);
#endif
    return E_NOTIMPL;
}
