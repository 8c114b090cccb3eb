// ISynthDriver's clock, transport and event methods and ISynthControl: each
// holds the owner's processing lock for its whole run and hands the call to
// the instrument path.
#include "synth/instrument_path.h"
#include "synth/synth_faces.h"

namespace ambrelink {

STDMETHODIMP SynthDriverFace::QueryInterface(REFIID iid, void** object) {
    return owner.outerUnknown()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) SynthDriverFace::AddRef() { return owner.outerUnknown()->AddRef(); }
STDMETHODIMP_(ULONG) SynthDriverFace::Release() { return owner.outerUnknown()->Release(); }

STDMETHODIMP SynthDriverFace::Connect(IUnknown* host) {
    if (!host) return E_POINTER;
    ProcessingLockHold hold(owner.processingLock());
    return instrument.connectClock(host);
}

STDMETHODIMP SynthDriverFace::Disconnect() {
    ProcessingLockHold hold(owner.processingLock());
    instrument.disconnectClock();
    return S_OK;
}

STDMETHODIMP SynthDriverFace::Start(LONG hostTime) {
    ProcessingLockHold hold(owner.processingLock());
    instrument.start(hostTime);
    return S_OK;
}

STDMETHODIMP SynthDriverFace::Jump(LONG newTime, LONG jumpTime) {
    ProcessingLockHold hold(owner.processingLock());
    return instrument.jump(newTime, jumpTime);
}

STDMETHODIMP SynthDriverFace::Stop(LONG hostTime) {
    ProcessingLockHold hold(owner.processingLock());
    return instrument.stop(hostTime);
}

STDMETHODIMP SynthDriverFace::SendEvents(DWORD, DWORD, LONG sourceId, IHostEventList* events) {
    if (!events) return E_POINTER;
    ProcessingLockHold hold(owner.processingLock());
    LONG count = 0;
    if (FAILED(events->GetCount(&count))) return S_OK;
    for (LONG i = 0; i < count; ++i) {
        BYTE buffer[hostEventBufferBytes] = {};
        // An event the list cannot copy is skipped.
        if (FAILED(events->GetEvent(i, buffer))) continue;
        const HRESULT result = instrument.receiveEvent(HostEventRecord::fromBytes(buffer), sourceId);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

STDMETHODIMP SynthDriverFace::SendShortMessages(LONG sourceId, IShortMessageList* messages) {
    if (!messages) return E_POINTER;
    ProcessingLockHold hold(owner.processingLock());
    LONG count = 0;
    if (FAILED(messages->GetCount(&count))) count = 0;
    for (LONG i = 0; i < count; ++i) {
        ShortMessageRecord message = {};
        if (FAILED(messages->GetShortMessage(i, &message))) return S_OK;
        const HRESULT result = instrument.receiveShortMessage(message, sourceId);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

STDMETHODIMP SynthDriverFace::NotSupportedA(DWORD, DWORD, DWORD) { return S_FALSE; }
STDMETHODIMP SynthDriverFace::NotSupportedB(DWORD) { return S_FALSE; }
STDMETHODIMP SynthDriverFace::NotSupportedC(DWORD) { return S_FALSE; }

STDMETHODIMP SynthControlFace::QueryInterface(REFIID iid, void** object) {
    return owner.outerUnknown()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) SynthControlFace::AddRef() { return owner.outerUnknown()->AddRef(); }
STDMETHODIMP_(ULONG) SynthControlFace::Release() { return owner.outerUnknown()->Release(); }

STDMETHODIMP SynthControlFace::Control(const SynthControlCommand* command) {
    if (!command) return E_POINTER;
    ProcessingLockHold hold(owner.processingLock());
    return instrument.control(*command);
}

}  // namespace ambrelink
