/*
 * Lends media samples from a free list and takes them back, with the list, its counters and the
 * commit state guarded by one lock. Properties must be set before Commit, which has Alloc stock
 * the list; GetBuffer then takes samples out and ReleaseBuffer puts them back. Decommit stops the
 * lending at once, but if samples are still out the clean-up falls to the ReleaseBuffer that
 * returns the last one. Whichever of the two finishes the decommit also drops the reference that
 * Commit took.
 */
#include "dshow/allocator.h"

#include <cstdlib>
#include <new>

CBaseAllocator::CBaseAllocator(const char* name, LPUNKNOWN outer, HRESULT* result, BOOL, BOOL)
    : CUnknown(name, outer, result),
      m_lFree(0),
      m_lAllocated(0),
      m_lCount(0),
      m_lSize(0),
      m_lAlignment(0),
      m_lPrefix(0),
      m_bChanged(FALSE),
      m_bCommitted(FALSE),
      m_bDecommitInProgress(FALSE),
      m_freeList(nullptr) {}

// Deletes no samples: a derived class has to dispose of its own, as CMemAllocator does in its
// destructor.
CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IMemAllocator)) return GetInterface(static_cast<IMemAllocator*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Puts the sample at the head of the list, so the one returned last is lent first. Apart from
// destruction, callers of this and TakeFreeSample hold the lock.
void CBaseAllocator::AddFreeSample(CMediaSample* sample) {
    sample->m_pNext = m_freeList;
    m_freeList = sample;
    ++m_lFree;
}

CMediaSample* CBaseAllocator::TakeFreeSample() {
    CMediaSample* sample = m_freeList;
    if (sample) {
        m_freeList = sample->m_pNext;
        sample->m_pNext = nullptr;
        --m_lFree;
    }
    return sample;
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    // Equal counts mean every sample is home. This also holds before the first commit, when both
    // are 0.
    if (m_lFree != m_lAllocated) return VFW_E_BUFFERS_OUTSTANDING;
    *actual = *request;
    m_lCount = request->cBuffers;
    m_lSize = request->cbBuffer;
    m_lAlignment = request->cbAlign;
    m_lPrefix = request->cbPrefix;
    // Set even when the values are the same as before, so the next commit makes new samples.
    m_bChanged = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
    if (!properties) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    properties->cBuffers = m_lCount;
    properties->cbBuffer = m_lSize;
    properties->cbAlign = m_lAlignment;
    properties->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT CBaseAllocator::Alloc() {
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bCommitted) return S_OK;
        if (m_bDecommitInProgress) {
            // Samples were still out: the buffers and our own reference are
            // still there, so the pending decommit is simply called off.
            m_bDecommitInProgress = FALSE;
            m_bCommitted = TRUE;
            return S_OK;
        }
        HRESULT hr = Alloc();
        if (FAILED(hr)) return hr;
        m_bCommitted = TRUE;
    }
    // Balanced by one Release, in Decommit or in the last ReleaseBuffer. The early returns above
    // skip it, so repeated commits do not add references.
    AddRef();
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
    bool dropOwnReference = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bCommitted) {
            m_bCommitted = FALSE;
            if (m_lFree < m_lAllocated) {
                m_bDecommitInProgress = TRUE;  // finished by the last ReleaseBuffer
            } else {
                Free();
                dropOwnReference = true;
            }
        }
    }
    // Anyone waiting in GetBuffer now learns that the allocator is gone.
    m_sampleReturned.notify_all();
    // Must come last and outside the lock, since it may destroy the allocator along with its mutex
    // and condition variable.
    if (dropOwnReference) Release();
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        // Checked again after each wait, because a waiter may have been woken by Decommit or for
        // no reason at all.
        if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
        if (CMediaSample* free = TakeFreeSample()) {
            // The sample lay in the list without references; this one belongs to the caller.
            free->m_cRef = 1;
            // The data length left by the previous user is replaced by the full buffer size.
            free->m_lActual = free->m_cbBuffer;
            *sample = free;
            return S_OK;
        }
        if (flags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        m_sampleReturned.wait(guard);
    }
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    bool dropOwnReference = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        AddFreeSample(static_cast<CMediaSample*>(sample));
        // True only for the last sample to come home after a Decommit that had to wait; a Commit
        // in between clears the flag and keeps the pool.
        if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
            m_bDecommitInProgress = FALSE;
            Free();
            dropOwnReference = true;
        }
    }
    m_sampleReturned.notify_one();
    if (dropOwnReference) Release();
    return S_OK;
}

CMemAllocator::CMemAllocator(const char* name, LPUNKNOWN outer, HRESULT* result)
    : CBaseAllocator(name, outer, result), m_pBuffer(nullptr) {}

CMemAllocator::~CMemAllocator() { ReallyFree(); }

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual) return E_POINTER;
    LONG align = request->cbAlign;
    // A power of two shares no bits with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused.
    if (align <= 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0) return E_INVALIDARG;
    ALLOCATOR_PROPERTIES adjusted = *request;
    // Rounds prefix plus buffer up to the alignment, in 64 bits so that the sum cannot overflow.
    // With a buffer of 1000, a prefix of 4 and an alignment of 16 the stride is 1008, and the
    // buffer is reported as 1004.
    LONGLONG stride = (static_cast<LONGLONG>(request->cbBuffer) + request->cbPrefix + align - 1) / align * align;
    if (stride - request->cbPrefix > 0x7FFFFFFF) return E_OUTOFMEMORY;
    adjusted.cbBuffer = static_cast<LONG>(stride - request->cbPrefix);
    return CBaseAllocator::SetProperties(&adjusted, actual);
}

HRESULT CMemAllocator::Alloc() {
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr)) return hr;
    if (!m_bChanged && m_pBuffer) return S_OK;  // the samples of the last commit still fit
    ReallyFree();

    const LONGLONG stride = (static_cast<LONGLONG>(m_lSize) + m_lPrefix + m_lAlignment - 1) / m_lAlignment * m_lAlignment;
    // The extra alignment bytes leave room to move the first buffer up to an aligned address.
    const LONGLONG total = stride * m_lCount + m_lAlignment;
    if (total > 0x7FFFFFFFLL) return E_OUTOFMEMORY;
    m_pBuffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(total)));
    if (!m_pBuffer) return E_OUTOFMEMORY;
    uintptr_t first = reinterpret_cast<uintptr_t>(m_pBuffer);
    // With an alignment of 16, a block at 0x1008 starts its first buffer at 0x1010. m_pBuffer
    // keeps the original address, which is the one that free needs.
    first = (first + m_lAlignment - 1) / m_lAlignment * m_lAlignment;

    for (LONG i = 0; i < m_lCount; ++i) {
        // The aligned address is where the prefix starts; the sample's data follows it. With a
        // stride of 1008 and a prefix of 4, data begins at offsets 4, 1012 and so on.
        BYTE* data = reinterpret_cast<BYTE*>(first) + stride * i + m_lPrefix;
        HRESULT sampleResult = S_OK;
        CMediaSample* sample = new (std::nothrow) CMediaSample("memory sample", this, &sampleResult, data, m_lSize);
        if (!sample) {
            // Removes the samples made so far as well, so both counters return to 0.
            ReallyFree();
            return E_OUTOFMEMORY;
        }
        AddFreeSample(sample);
        ++m_lAllocated;
    }
    // Cleared only after complete success, so a failed attempt is not taken for a usable pool by
    // the next commit.
    m_bChanged = FALSE;
    return S_OK;
}

// The samples stay in the free list, so the counts remain equal and SetProperties is allowed again
// after a decommit.
void CMemAllocator::Free() {}

// Reaches only samples in the free list, so all of them must be back. They are deleted before the
// block their data pointers refer to.
void CMemAllocator::ReallyFree() {
    while (CMediaSample* sample = TakeFreeSample()) {
        delete sample;
        --m_lAllocated;
    }
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
}

HRESULT CreateMemoryAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    HRESULT hr = S_OK;
    CMemAllocator* made = new (std::nothrow) CMemAllocator("memory allocator", nullptr, &hr);
    if (!made) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete made;
        return hr;
    }
    // This query adds the reference that the caller receives.
    return made->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}
