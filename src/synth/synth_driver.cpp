// ISynthDriver's clock, transport and event methods and ISynthControl: each
// holds the filter's filterLock for its whole run and feeds the translator.
#include "filter/adapter_filter.h"
#include "synth/midi_event_translator.h"
#include "synth/synth_faces.h"

namespace ambrelink {
namespace {

uint8_t clampedDataByte(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 127 ? 127 : value)); }

// a - b in host units, kept within the host's 32-bit range.
int32_t hostTimeDifference(int32_t a, int32_t b) {
    const int64_t difference = static_cast<int64_t>(a) - b;
    return static_cast<int32_t>(difference > INT32_MAX ? INT32_MAX : (difference < INT32_MIN ? INT32_MIN : difference));
}

bool storedByTheTranslator(int32_t kind) {
    return (kind >= hostEventNote && kind <= hostEventNonRegisteredParameter) ||
           (kind >= hostEventVelocityOffsetA && kind <= hostEventKeyOffsetB);
}

}  // namespace

STDMETHODIMP SynthDriverFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) SynthDriverFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) SynthDriverFace::Release() { return filter.GetOwner()->Release(); }

STDMETHODIMP SynthDriverFace::Connect(IUnknown* host) {
    if (!host) return E_POINTER;
    FilterLockHold hold(filter.filterLock);
    IHostTimeConverter* converter = nullptr;
    const HRESULT result = host->QueryInterface(IID_IHostTimeConverter, reinterpret_cast<void**>(&converter));
    if (FAILED(result) || !converter) converter = nullptr;
    // The reference the query took is ours; the host's own stays the host's.
    // A converter attached before is let go either way.
    if (filter.timeConverter) filter.timeConverter->Release();
    filter.timeConverter = converter;
    filter.translator->setTimeConverter(converter);
    if (FAILED(result)) return result;
    return converter ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP SynthDriverFace::Disconnect() {
    FilterLockHold hold(filter.filterLock);
    if (filter.timeConverter) filter.timeConverter->Release();
    filter.timeConverter = nullptr;
    filter.translator->setTimeConverter(nullptr);
    return S_OK;
}

STDMETHODIMP SynthDriverFace::Start(LONG hostTime) {
    FilterLockHold hold(filter.filterLock);
    filter.sampleClock = filter.translator->toSamples(hostTime);
    filter.freeRunning = 0;
    filter.translator->reset();
    filter.nrpnMsb = 0;
    filter.nrpnLsb = 0;
    return S_OK;
}

STDMETHODIMP SynthDriverFace::Jump(LONG newTime, LONG jumpTime) {
    FilterLockHold hold(filter.filterLock);
    MidiEventTranslator& translator = *filter.translator;
    QueuedMidiRecord jump;
    jump.kind = queuedJump;
    jump.time = translator.toSamples(jumpTime);
    jump.newTime = translator.toSamples(newTime);
    jump.sourceId = -1;
    // Events sent from now on belong to the new timeline.
    if (!translator.queue(jump) || !translator.beginBlock()) return E_OUTOFMEMORY;
    return S_OK;
}

STDMETHODIMP SynthDriverFace::Stop(LONG hostTime) {
    FilterLockHold hold(filter.filterLock);
    QueuedMidiRecord stop;
    stop.kind = queuedStop;
    stop.time = filter.translator->toSamples(hostTime);
    stop.sourceId = -1;
    filter.timeOrigin = hostTime;
    return filter.translator->queue(stop) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP SynthDriverFace::SendEvents(DWORD, DWORD, LONG sourceId, IHostEventList* events) {
    if (!events) return E_POINTER;
    FilterLockHold hold(filter.filterLock);
    LONG count = 0;
    if (FAILED(events->GetCount(&count))) return S_OK;
    for (LONG i = 0; i < count; ++i) {
        BYTE buffer[hostEventBufferBytes] = {};
        // An event the list cannot copy is skipped.
        if (FAILED(events->GetEvent(i, buffer))) continue;
        TranslatorInput input;
        input.event = HostEventRecord::fromBytes(buffer);
        input.sourceId = sourceId;
        if (!storedByTheTranslator(input.event.kind)) continue;
        if (!filter.translator->addInput(input)) return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP SynthDriverFace::SendShortMessages(LONG sourceId, IShortMessageList* messages) {
    if (!messages) return E_POINTER;
    FilterLockHold hold(filter.filterLock);
    MidiEventTranslator& translator = *filter.translator;
    LONG count = 0;
    if (FAILED(messages->GetCount(&count))) count = 0;
    for (LONG i = 0; i < count; ++i) {
        ShortMessageRecord message = {};
        if (FAILED(messages->GetShortMessage(i, &message))) return S_OK;

        QueuedMidiRecord record;
        record.kind = queuedMidi;
        record.sourceId = sourceId;
        record.midi[0] = message.status;
        record.midi[1] = message.data1;
        record.midi[2] = message.data2;
        if (filter.freeRunning) {
            // Not playing: placed relative to where the last stop was.
            const int64_t after = translator.toSamples(hostTimeDifference(message.time, filter.timeOrigin));
            record.time = filter.sampleClock + (after > 0 ? after : 0);
        } else {
            const int64_t time = translator.toSamples(message.time);
            record.time = time < filter.sampleClock ? filter.sampleClock : time;
        }

        const uint8_t status = message.status;
        if (status >= 0x80 && status <= 0x9F) {
            record.midi[1] = clampedDataByte(message.data1 + translator.keyOffsetA + translator.keyOffsetB);
            // A note-on of velocity 0 is a note-off and keeps its velocity.
            if (status >= 0x90 && message.data2 > 0)
                record.midi[2] =
                    clampedDataByte(message.data2 + translator.velocityOffsetA + translator.velocityOffsetB);
        } else if (status >= 0xC0 && status <= 0xCF) {
            record.kind = queuedProgramChange;
            record.midi[0] = 0;
            record.midi[2] = static_cast<uint8_t>(filter.currentBank & 0xFF);
        } else if (status >= 0xB0 && status <= 0xBF && message.data1 == 32) {
            filter.currentBank = message.data2;  // bank select, applied with the next program change
            continue;
        } else if (status >= 0xB0 && status <= 0xBF && message.data1 == 0) {
            continue;
        }
        if (!translator.queue(record)) return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP SynthDriverFace::NotSupportedA(DWORD, DWORD, DWORD) { return S_FALSE; }
STDMETHODIMP SynthDriverFace::NotSupportedB(DWORD) { return S_FALSE; }
STDMETHODIMP SynthDriverFace::NotSupportedC(DWORD) { return S_FALSE; }

STDMETHODIMP SynthControlFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) SynthControlFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) SynthControlFace::Release() { return filter.GetOwner()->Release(); }

STDMETHODIMP SynthControlFace::Control(const SynthControlCommand* command) {
    if (!command) return E_POINTER;
    FilterLockHold hold(filter.filterLock);
    MidiEventTranslator& translator = *filter.translator;
    const int32_t amount = static_cast<int8_t>(command->setBits);
    switch (command->command) {
    case synthControlMute:
        if (!filter.sourceMutes.change(command->sourceId, command->setBits, command->clearBits)) return E_OUTOFMEMORY;
        break;
    case synthControlVelocityOffsetA: translator.velocityOffsetA = amount; break;
    case synthControlVelocityOffsetB: translator.velocityOffsetB = amount; break;
    case synthControlKeyOffsetA: translator.keyOffsetA = amount; break;
    case synthControlKeyOffsetB: translator.keyOffsetB = amount; break;
    default: break;
    }
    return S_OK;
}

}  // namespace ambrelink
