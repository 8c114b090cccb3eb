// A library of a native host built on the DirectShow base classes, as such
// hosts have them: a helper of its own under the name of one of the adapter
// library's internal ones. Built as an ordinary library (its own calls to
// it may be bound elsewhere, as the platform's rules allow).
#include <windows.h>

// The host's own GetInterface refuses everything, so that a call tells
// whose it reached.
HRESULT GetInterface(LPUNKNOWN, void** object) {
    if (object) *object = nullptr;
    return E_NOTIMPL;
}

namespace {

// Something to hand out, in case the call reaches another GetInterface.
struct Counted : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    ULONG references = 0;
};

}  // namespace

// What the host's own code gets from its own GetInterface.
extern "C" __attribute__((visibility("default"))) HRESULT hostAsksItsOwnHelper() {
    Counted object;
    void* handedOut = nullptr;
    return GetInterface(&object, &handedOut);
}
