#include "server/factory_base.h"

#include "catalog/library_state.h"

namespace ambrelink {

FactoryBase::FactoryBase(const char* objectName) : name(objectName) { objectCreated(); }

FactoryBase::~FactoryBase() { objectDestroyed(); }

STDMETHODIMP FactoryBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IClassFactory) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FactoryBase::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references)); }

STDMETHODIMP_(ULONG) FactoryBase::Release() {
    LONG left = InterlockedDecrement(&references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP FactoryBase::LockServer(BOOL lock) {
    return CoLockObjectExternal(static_cast<IClassFactory*>(this), lock, FALSE);
}

}  // namespace ambrelink
