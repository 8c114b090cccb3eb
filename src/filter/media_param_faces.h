// The DirectX media-parameter faces of an effect filter: IMediaParamInfo
// lists the plug-in's parameters, IMediaParams reads and sets them and
// schedules envelopes of changes that the automation step applies before
// each float buffer. Every parameter is the plug-in's own of the same
// index, in its range 0 to 1. Both faces forward their IUnknown to the
// filter's owner.
#pragma once

#include "dshow/streams.h"

#include "compat/media_params.h"

namespace ambrelink {

class AdapterFilter;

class MediaParamInfoFace final : public IMediaParamInfo {
public:
    explicit MediaParamInfoFace(AdapterFilter& filter) : filter(filter) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetParamCount(DWORD* count) override;
    STDMETHODIMP GetParamInfo(DWORD index, MP_PARAMINFO* info) override;
    STDMETHODIMP GetParamText(DWORD index, WCHAR** text) override;
    STDMETHODIMP GetNumTimeFormats(DWORD* count) override;
    STDMETHODIMP GetSupportedTimeFormat(DWORD index, GUID* format) override;
    STDMETHODIMP GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) override;

private:
    AdapterFilter& filter;
};

class MediaParamsFace final : public IMediaParams {
public:
    explicit MediaParamsFace(AdapterFilter& filter) : filter(filter) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetParam(DWORD index, MP_DATA* value) override;
    STDMETHODIMP SetParam(DWORD index, MP_DATA value) override;
    STDMETHODIMP AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments) override;
    STDMETHODIMP FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) override;
    STDMETHODIMP SetTimeFormat(GUID format, MP_TIMEDATA data) override;

private:
    AdapterFilter& filter;
};

}  // namespace ambrelink
