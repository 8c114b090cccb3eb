// The filter's two soft-synth faces: ISynthDriver, through which the host
// attaches its clock, reports the transport, sends events and asks for
// banks and names, and ISynthControl, for per-source muting and the key and
// velocity offsets. Both are sub-objects of their owner (the filter): their
// IUnknown goes to the owner's outer object, and they drive the owner's
// instrument path under its processing lock.
#pragma once

#include "synth/instrument_owner.h"
#include "synth/synth_interfaces.h"

namespace ambrelink {

class InstrumentPath;

class SynthDriverFace final : public ISynthDriver {
public:
    SynthDriverFace(InstrumentPath& instrument, InstrumentOwner& owner) : instrument(instrument), owner(owner) {}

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
    InstrumentPath& instrument;
    InstrumentOwner& owner;
};

class SynthControlFace final : public ISynthControl {
public:
    SynthControlFace(InstrumentPath& instrument, InstrumentOwner& owner) : instrument(instrument), owner(owner) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Control(const SynthControlCommand* command) override;

private:
    InstrumentPath& instrument;
    InstrumentOwner& owner;
};

}  // namespace ambrelink
