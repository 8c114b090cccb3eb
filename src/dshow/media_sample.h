// CMediaSample: one buffer of an allocator, with the properties that travel
// with it (times, media times, flags, actual data length, a media type
// change). Its reference count is its own: when the last reference goes,
// the sample forgets its properties and returns to its allocator.
#pragma once

#include "dshow/platform.h"

class CBaseAllocator;

class CMediaSample : public IMediaSample {
public:
    CMediaSample(const char* name, CBaseAllocator* allocator, HRESULT* result, LPBYTE buffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Points the sample at a buffer (the whole buffer counts as data).
    HRESULT SetPointer(BYTE* buffer, LONG length);

    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL syncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;

protected:
    friend class CBaseAllocator;

    enum Flags : DWORD {
        Sample_SyncPoint = 0x01,
        Sample_Preroll = 0x02,
        Sample_Discontinuity = 0x04,
        Sample_TypeChanged = 0x08,
        Sample_TimeValid = 0x10,
        Sample_MediaTimeValid = 0x20,
        Sample_StopValid = 0x100,
    };

    // Forgets the properties of one use, before the sample goes back.
    void ClearProperties();

    DWORD m_dwFlags;
    LPBYTE m_pBuffer;
    LONG m_cbBuffer;
    LONG m_lActual;
    REFERENCE_TIME m_Start;
    REFERENCE_TIME m_End;
    LONGLONG m_MediaStart;
    LONGLONG m_MediaEnd;
    AM_MEDIA_TYPE* m_pMediaType;
    CBaseAllocator* m_pAllocator;
    CMediaSample* m_pNext;  // link in the allocator's free list
    LONG volatile m_cRef;
};
