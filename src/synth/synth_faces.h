// The filter's two soft-synth faces: ISynthDriver, through which the host
// attaches its clock, reports the transport, sends events and asks for
// banks and names, and ISynthControl, for per-source muting and the key and
// velocity offsets. Both are sub-objects of the filter: their IUnknown goes
// to the filter's owner, and they work on the filter's translator and
// timing fields under its filterLock.
#pragma once

#include "synth/synth_interfaces.h"

namespace ambrelink {

class AdapterFilter;

class SynthDriverFace final : public ISynthDriver {
public:
    explicit SynthDriverFace(AdapterFilter& filter) : filter(filter) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IUnknown* host) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP Start(LONG hostTime) override;
    STDMETHODIMP Jump(LONG newTime, LONG jumpTime) override;
    STDMETHODIMP Stop(LONG hostTime) override;
    STDMETHODIMP SendEvents(DWORD hostValueA, DWORD hostValueB, LONG sourceId, IHostEventList* events) override;
    STDMETHODIMP SendShortMessages(LONG sourceId, IShortMessageList* messages) override;
    STDMETHODIMP GetBanks(LONG** banks, LONG* count) override;
    STDMETHODIMP QueryProgramA(LONG bank, LONG program) override;
    STDMETHODIMP QueryProgramB(LONG bank, LONG program) override;
    STDMETHODIMP GetProgramNames(LONG bank, IUnknown** list) override;
    STDMETHODIMP NotSupportedA(DWORD a, DWORD b, DWORD c) override;
    STDMETHODIMP NotSupportedB(DWORD a) override;
    STDMETHODIMP NotSupportedC(DWORD a) override;
    STDMETHODIMP GetParameterNames(IUnknown** list) override;

private:
    AdapterFilter& filter;
};

class SynthControlFace final : public ISynthControl {
public:
    explicit SynthControlFace(AdapterFilter& filter) : filter(filter) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Control(const SynthControlCommand* command) override;

private:
    AdapterFilter& filter;
};

}  // namespace ambrelink
