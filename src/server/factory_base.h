// A reference-counted class object: what the filter and page factories have
// in common. Its count starts at 0; the first query takes the first
// reference, and the last release destroys it.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace ambrelink {

class FactoryBase : public IClassFactory {
public:
    // Answers IClassFactory and IUnknown; anything else is E_NOINTERFACE
    // with the out pointer cleared.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Holds the library in memory through COM's external lock on this
    // factory; the factory stays alive while it is locked.
    STDMETHODIMP LockServer(BOOL lock) override;

    const char* objectName() const { return name; }
    LONG referenceCount() const { return references; }

    // Destroys the factory directly; for a factory that never got a
    // reference (its first query failed).
    virtual ~FactoryBase();

protected:
    // Counts itself among the library's live objects until it is destroyed.
    explicit FactoryBase(const char* objectName);

private:
    const char* name;
    LONG volatile references = 0;
};

}  // namespace ambrelink
