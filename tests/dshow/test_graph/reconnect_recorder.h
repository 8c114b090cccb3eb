// The smallest filter graph a filter talks to: it records the pins it is
// asked to reconnect and the events filters post to it, counts its
// references and does nothing else.
#pragma once

#include <vector>

#include "dshow/streams.h"

namespace test_graph {

// One event a filter posted.
struct PostedEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class ReconnectRecorder : public IFilterGraph, public IMediaEventSink {
public:
    // Starts with this many references (the test's own, if it counts one).
    explicit ReconnectRecorder(long initialReferences = 0) : references(initialReferences) {}
    virtual ~ReconnectRecorder() = default;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin* pin) override {
        reconnected.push_back(pin);
        return S_OK;
    }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
    STDMETHODIMP Notify(long code, LONG_PTR param1, LONG_PTR param2) override {
        events.push_back({code, param1, param2});
        return S_OK;
    }

    long references;
    std::vector<IPin*> reconnected;
    std::vector<PostedEvent> events;
};

}  // namespace test_graph
