/*
 * Implements a sample that is used over and over: its allocator lends it out, the holders set and
 * read its properties, and the last Release wipes them and hands it back. The flag word m_dwFlags
 * records which stored values count, so the getters for times and media type test it first, and
 * the setters change value and flag together. Only the reference count is changed atomically; the
 * property methods take no lock.
 */
#include "dshow/media_sample.h"

#include "dshow/allocator.h"
#include "dshow/media_type.h"

// The count starts at 0, not 1, so the first AddRef makes the first holder. Nothing is thrown for
// a negative length: the error goes to result, which is left untouched otherwise.
CMediaSample::CMediaSample(const char*, CBaseAllocator* allocator, HRESULT* result, LPBYTE buffer, LONG length)
    : m_dwFlags(0),
      m_pBuffer(buffer),
      m_cbBuffer(length),
      m_lActual(length),
      m_Start(0),
      m_End(0),
      m_MediaStart(0),
      m_MediaEnd(0),
      m_pMediaType(nullptr),
      m_pAllocator(allocator),
      m_pNext(nullptr),
      m_cRef(0) {
    if (length < 0 && result) *result = VFW_E_BUFFER_OVERFLOW;
}

// The buffer is not freed here, because the sample only points at it.
CMediaSample::~CMediaSample() {
    if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IMediaSample) || IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
    // The count is kept in a local because ReleaseBuffer may lead to the sample being freed, after
    // which m_cRef must not be read.
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // Wiping comes before the hand-over: once the sample is in the free list, another thread
        // may already be taking it out.
        ClearProperties();
        // The allocator owns the sample: it goes back to the free list (and
        // may be freed there once the allocator is decommitted).
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(count);
}

void CMediaSample::ClearProperties() {
    // Clearing the flags is enough to invalidate the times; the stale numbers stay in their fields
    // but GetTime and GetMediaTime refuse to return them.
    m_dwFlags = 0;
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length) {
    // Rejected before any field changes, so a failed call leaves the old buffer in place.
    if (length < 0) return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = length;
    m_lActual = length;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!(m_dwFlags & Sample_TimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
    if (!start || !end) return E_POINTER;
    *start = m_Start;
    // Without a stop time the end is made up as one unit after the start: a start of 500 gives 500
    // and 501, and the success code VFW_S_NO_STOP_TIME tells the caller that the 501 is not real.
    if (m_dwFlags & Sample_StopValid) {
        *end = m_End;
        return S_OK;
    }
    *end = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    // A null start withdraws both times, whatever end holds, since a stop time has no meaning
    // alone.
    if (!start) {
        m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
        return S_OK;
    }
    m_Start = *start;
    m_dwFlags |= Sample_TimeValid;
    if (end) {
        m_End = *end;
        m_dwFlags |= Sample_StopValid;
    } else {
        // A stop time left from an earlier SetTime must not be paired with the new start.
        m_dwFlags &= ~Sample_StopValid;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint) {
    if (syncPoint)
        m_dwFlags |= Sample_SyncPoint;
    else
        m_dwFlags &= ~Sample_SyncPoint;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll) {
    if (preroll)
        m_dwFlags |= Sample_Preroll;
    else
        m_dwFlags &= ~Sample_Preroll;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
    // The data may fill the buffer but not exceed it: with a buffer of 4096, 0 and 4096 pass and
    // 4097 fails.
    if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    // S_FALSE with a null result means the type has not changed. On S_OK the caller receives its
    // own copy and frees it with DeleteMediaType.
    if (!(m_dwFlags & Sample_TypeChanged) || !m_pMediaType) return S_FALSE;
    *type = CreateMediaType(m_pMediaType);
    return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type) {
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (!type) {
        m_dwFlags &= ~Sample_TypeChanged;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(type);
    if (!m_pMediaType) {
        // The flag follows the pointer: the old type is already gone, so a failed copy must leave
        // the sample reporting no change.
        m_dwFlags &= ~Sample_TypeChanged;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= Sample_TypeChanged;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() { return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    if (discontinuity)
        m_dwFlags |= Sample_Discontinuity;
    else
        m_dwFlags &= ~Sample_Discontinuity;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start || !end) return E_POINTER;
    if (!(m_dwFlags & Sample_MediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
    *start = m_MediaStart;
    *end = m_MediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start && !end) {
        m_dwFlags &= ~Sample_MediaTimeValid;
        return S_OK;
    }
    // Media times are set or withdrawn as a pair; one null pointer alone is an error and leaves
    // the stored pair as it was.
    if (!start || !end) return E_POINTER;
    m_MediaStart = *start;
    m_MediaEnd = *end;
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}
