/*
 * Answers interface queries without counting a reference, as the count is a constant, and hands
 * out a pointer straight into the caller's vector, so writes through it change that vector.
 */
#include "buffer_sample.h"

namespace test_graph {

STDMETHODIMP BufferSample::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IMediaSample)) {
        *object = static_cast<IMediaSample*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP BufferSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = bytes.data();
    return S_OK;
}

STDMETHODIMP BufferSample::GetMediaType(AM_MEDIA_TYPE** type) {
    if (!type) return E_POINTER;
    *type = nullptr;
    return S_FALSE;
}

}  // namespace test_graph
