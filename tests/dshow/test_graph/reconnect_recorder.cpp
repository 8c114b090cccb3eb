/*
 * Answers interface queries for an object with two COM bases; IUnknown goes out through the
 * IFilterGraph base, so its identity pointer stays the same.
 */
#include "reconnect_recorder.h"

namespace test_graph {

STDMETHODIMP ReconnectRecorder::QueryInterface(REFIID iid, void** object) {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IFilterGraph)) {
        *object = static_cast<IFilterGraph*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualGUID(iid, IID_IMediaEventSink)) {
        *object = static_cast<IMediaEventSink*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

}  // namespace test_graph
