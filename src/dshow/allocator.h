// Allocators: CBaseAllocator keeps a pool of samples and hands them out
// (GetBuffer blocks until one is free); CMemAllocator backs the pool with
// one block of ordinary memory. A committed allocator, and one whose
// decommit waits for samples still out, holds a reference on itself so it
// outlives every sample it lent.
#pragma once

#include <condition_variable>
#include <mutex>

#include "dshow/media_sample.h"
#include "dshow/unknown.h"

class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(const char* name, LPUNKNOWN outer, HRESULT* result, BOOL event = TRUE,
                   BOOL enableReleaseCallback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end, DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

protected:
    // Makes the samples for the current properties; called under the
    // allocator's lock when it is committed. This base only checks that
    // the properties were set.
    virtual HRESULT Alloc();
    // Called under the lock once the allocator is decommitted and every
    // sample is back.
    virtual void Free() = 0;

    // The free list, used by derived classes from Alloc and Free.
    void AddFreeSample(CMediaSample* sample);
    CMediaSample* TakeFreeSample();

    LONG m_lFree;       // samples in the free list
    LONG m_lAllocated;  // samples made
    LONG m_lCount;
    LONG m_lSize;
    LONG m_lAlignment;
    LONG m_lPrefix;
    BOOL m_bChanged;  // the properties changed since the samples were made
    BOOL m_bCommitted;
    BOOL m_bDecommitInProgress;

private:
    std::mutex m_lock;
    std::condition_variable m_sampleReturned;
    CMediaSample* m_freeList;
};

class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(const char* name, LPUNKNOWN outer, HRESULT* result);
    ~CMemAllocator() override;

    // Alignment must be a power of two; each buffer's size is rounded up so
    // that the next buffer starts aligned.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

protected:
    HRESULT Alloc() override;
    // Keeps the memory for the next commit; it goes with the allocator.
    void Free() override;
    void ReallyFree();

private:
    BYTE* m_pBuffer;  // the block all sample buffers live in
};

// A new memory allocator, with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator** allocator);
