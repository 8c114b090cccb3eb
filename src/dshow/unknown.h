// COM identity for the base classes: the non-delegating unknown that makes
// aggregation work, the object count, and the forwarding IUnknown that
// every interface of an object declares with DECLARE_IUNKNOWN.
#pragma once

#include "dshow/platform.h"

// Debug names of objects; kept for the platform's spelling, unused here.
#ifndef NAME
#define NAME(text) (text)
#endif

// The object's own IUnknown, which an outer object (when aggregated) uses to
// reach the inner one. Its three methods mirror IUnknown's.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts the base-class objects alive in the process, so a library (and a
// test) can tell when every one of them is gone.
class CBaseObject {
public:
    explicit CBaseObject(const char* name);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();

private:
    static LONG volatile s_objects;
};

// Reference counts start at 0: the first query takes the first reference.
// When outer is not null the object is aggregated and its public IUnknown
// methods go to the outer object; its non-delegating ones stay its own.
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(const char* name, LPUNKNOWN outer);
    CUnknown(const char* name, LPUNKNOWN outer, HRESULT* result);
    ~CUnknown() override;

    // The IUnknown that the object's interfaces forward to: the outer object
    // when aggregated, else the object's own non-delegating unknown.
    LPUNKNOWN GetOwner() const { return m_owner; }

    // The object's non-delegating unknown seen as an IUnknown, which is what
    // a query for IID_IUnknown on the inner object hands out.
    LPUNKNOWN GetInnerUnknown() { return &m_inner; }

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    LONG volatile m_cRef;

private:
    // A real IUnknown whose calls land on the non-delegating methods. (The
    // platform casts the INonDelegatingUnknown itself to IUnknown; a proper
    // object keeps calls through it well defined.)
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(CUnknown* object) : m_object(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
            return m_object->NonDelegatingQueryInterface(iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return m_object->NonDelegatingAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_object->NonDelegatingRelease(); }

    private:
        CUnknown* m_object;
    };

    InnerUnknown m_inner;
    LPUNKNOWN const m_owner;
};

// Hands out an interface pointer with a reference added.
HRESULT GetInterface(LPUNKNOWN unknown, void** object);

// The IUnknown methods of a class built on CUnknown: all go to the owner.
// For classes that derive from an interface (so the methods override).
#define DECLARE_IUNKNOWN                                                                                        \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
