/*
 * Keeps the process-wide object count and each COM object's reference count and identity, and
 * defines two small helpers. An object's public IUnknown calls go to its owner; without
 * aggregation that is m_inner, which leads back to the non-delegating methods here.
 */
#include "dshow/unknown.h"

#include "dshow/wide_text.h"

#include <new>

LONG volatile CBaseObject::s_objects = 0;

CBaseObject::CBaseObject(const char*) { InterlockedIncrement(&s_objects); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&s_objects); }

// Swaps 0 for 0 at most, so the count is unchanged: this is an atomic read.
LONG CBaseObject::ObjectsActive() { return InterlockedCompareExchange(&s_objects, 0, 0); }

CUnknown::CUnknown(const char* name, LPUNKNOWN outer)
    : CBaseObject(name), m_cRef(0), m_inner(this), m_owner(outer ? outer : &m_inner) {}

CUnknown::CUnknown(const char* name, LPUNKNOWN outer, HRESULT*) : CUnknown(name, outer) {}

CUnknown::~CUnknown() = default;

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // Hands out m_inner, not the owner, so that an outer object can reach this one without being
    // sent back to itself.
    if (IsEqualGUID(iid, IID_IUnknown)) return GetInterface(&m_inner, object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    LONG count = InterlockedIncrement(&m_cRef);
    return count > 1 ? static_cast<ULONG>(count) : 1u;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // A count of one while the destructor runs keeps a stray AddRef and
        // Release pair made during destruction from deleting us twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return count > 1 ? static_cast<ULONG>(count) : 1u;
}

HRESULT GetInterface(LPUNKNOWN unknown, void** object) {
    if (!object) return E_POINTER;
    *object = unknown;
    unknown->AddRef();
    return S_OK;
}

WCHAR* dshow_text::wideDuplicate(const WCHAR* text) {
    if (!text) return nullptr;
    size_t length = wideLength(text);
    // The extra character holds the terminating zero.
    WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
    if (copy) wideCopy(copy, length + 1, text);
    return copy;
}
