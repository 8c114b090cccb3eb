// The instrument path's side facing the host: its clock, the transport, the
// timed events and short messages it sends, and per-source mutes and
// offsets. Each runs under the owner's filterLock.
#include "synth/instrument_path.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace ambrelink {
namespace {

constexpr size_t eventBlockBytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * eventCapacity;

// The pointer slots of an event list that was allocated with room for
// eventCapacity of them (the record itself declares only two).
VstEvent** eventSlots(VstEvents* list) {
    return reinterpret_cast<VstEvent**>(reinterpret_cast<unsigned char*>(list) + offsetof(VstEvents, events));
}

uint8_t clampedDataByte(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 127 ? 127 : value)); }

int32_t clampedHostTime(int64_t time) {
    return static_cast<int32_t>(time > INT32_MAX ? INT32_MAX : (time < INT32_MIN ? INT32_MIN : time));
}

bool storedByTheTranslator(int32_t kind) {
    return (kind >= hostEventNote && kind <= hostEventNonRegisteredParameter) ||
           (kind >= hostEventVelocityOffsetA && kind <= hostEventKeyOffsetB);
}

bool isController(uint8_t status, uint8_t number, uint8_t data1) {
    return status >= 0xB0 && status <= 0xBF && data1 == number;
}

}  // namespace

InstrumentPath::InstrumentPath(const WAVEFORMATEX& streamFormat) : translator(streamFormat) {
    std::memset(bankSelectMsb, -1, sizeof bankSelectMsb);
    std::memset(bankSelectLsb, -1, sizeof bankSelectLsb);
    std::memset(sentKeys, -1, sizeof sentKeys);
    eventRecords = new (std::nothrow) VstMidiEvent[eventCapacity]();
    eventBlockStorage = ::operator new(eventBlockBytes, std::nothrow);
    if (eventBlockStorage) {
        eventBlock = new (eventBlockStorage) VstEvents{};
        eventBlock->numEvents = 0;
        if (eventRecords) {
            VstEvent** slots = eventSlots(eventBlock);
            for (int32_t i = 0; i < eventCapacity; ++i) slots[i] = reinterpret_cast<VstEvent*>(&eventRecords[i]);
        }
    }
}

InstrumentPath::~InstrumentPath() {
    // A host that never disconnected its clock gets its reference back.
    disconnectClock();
    delete[] eventRecords;
    ::operator delete(eventBlockStorage);
}

bool InstrumentPath::ready() const { return translator.ready() && eventRecords && eventBlock; }

HRESULT InstrumentPath::connectClock(IUnknown* host) {
    IHostTimeConverter* converter = nullptr;
    const HRESULT result = host->QueryInterface(IID_IHostTimeConverter, reinterpret_cast<void**>(&converter));
    if (FAILED(result) || !converter) converter = nullptr;
    // The reference the query took is ours; the host's own stays the host's.
    if (timeConverter) timeConverter->Release();
    timeConverter = converter;
    translator.setTimeConverter(converter);
    if (FAILED(result)) return result;
    return converter ? S_OK : E_NOINTERFACE;
}

void InstrumentPath::disconnectClock() {
    if (timeConverter) timeConverter->Release();
    timeConverter = nullptr;
    translator.setTimeConverter(nullptr);
}

void InstrumentPath::start(LONG hostTime) {
    sampleClock = translator.toSamples(hostTime);
    freeRunning = 0;
    // The queues go, and with them the note-offs of notes still sounding
    // and any stop not yet played: those notes end first thing.
    translator.reset();
    releaseDue = heldNotes.needsRelease();
    for (ParameterChoice& choice : parameterChoices) choice = ParameterChoice{};
}

HRESULT InstrumentPath::jump(LONG newTime, LONG jumpTime) {
    QueuedMidiRecord jumpRecord;
    jumpRecord.kind = queuedJump;
    jumpRecord.time = translator.toSamples(jumpTime);
    jumpRecord.newTime = translator.toSamples(newTime);
    jumpRecord.sourceId = -1;
    // The host jumps from its "now", which with a jump pending may lie on
    // either side of it; what the host sends from now on belongs to the
    // timeline this jump opens.
    if (!translator.queueNearestToPlayback(jumpRecord, sampleClock) || !translator.beginTimeline(jumpRecord.newTime))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT InstrumentPath::stop(LONG hostTime) {
    QueuedMidiRecord stopRecord;
    stopRecord.kind = queuedStop;
    stopRecord.time = translator.toSamples(hostTime);
    stopRecord.sourceId = -1;
    timeOrigin = hostTime;
    // The host's transport stops now: with a jump pending, "now" may be on
    // either side of it.
    return translator.queueNearestToPlayback(stopRecord, sampleClock) ? S_OK : E_OUTOFMEMORY;
}

int64_t InstrumentPath::placeOnNewestTimeline(int32_t hostTime) const {
    const int64_t start = translator.newestTimelineStart(sampleClock);
    if (freeRunning) {
        // Not playing: placed relative to where the last stop was.
        const int64_t after = translator.toSamples(clampedHostTime(static_cast<int64_t>(hostTime) - timeOrigin));
        return start + (after > 0 ? after : 0);
    }
    const int64_t time = translator.toSamples(hostTime);
    return time < start ? start : time;
}

HRESULT InstrumentPath::receiveEvent(const HostEventRecord& event, LONG sourceId) {
    if (!storedByTheTranslator(event.kind)) return S_OK;
    TranslatorInput input;
    input.event = event;
    input.sourceId = sourceId;
    // Without a clock every time is sample 0 whatever the transport does.
    if (!freeRunning || !timeConverter) return translator.addInput(input) ? S_OK : E_OUTOFMEMORY;
    // While stopped there is no timeline to sort by: the event is timed now,
    // like a short message, and a note keeps its length.
    const int64_t time = placeOnNewestTimeline(event.time);
    int64_t endTime = time;
    if (event.kind == hostEventNote)
        endTime = placeOnNewestTimeline(clampedHostTime(static_cast<int64_t>(event.time) + event.int32At(13)));
    return translator.queueTranslated(input, time, endTime) ? S_OK : E_OUTOFMEMORY;
}

HRESULT InstrumentPath::receiveShortMessage(const ShortMessageRecord& message, LONG sourceId) {
    QueuedMidiRecord record;
    record.kind = queuedMidi;
    record.sourceId = sourceId;
    record.midi[0] = message.status;
    record.midi[1] = message.data1;
    record.midi[2] = message.data2;
    record.time = placeOnNewestTimeline(message.time);

    const uint8_t status = message.status;
    const int32_t channel = status & 0x0F;
    if (status >= 0x80 && status <= 0x9F) {
        const int32_t key = message.data1 & 0x7F;
        const bool noteOn = status >= 0x90 && message.data2 > 0;
        const uint8_t offsetKey = clampedDataByte(message.data1 + translator.keyOffsetA + translator.keyOffsetB);
        if (noteOn) {
            record.midi[1] = offsetKey;
            sentKeys[channel][key] = static_cast<int8_t>(offsetKey);
            record.midi[2] = clampedDataByte(message.data2 + translator.velocityOffsetA + translator.velocityOffsetB);
        } else {
            // A note-off (or a note-on of velocity 0, which keeps its
            // velocity) ends the key its note-on went to, whatever the
            // offsets are now.
            record.midi[1] = sentKeys[channel][key] >= 0 ? static_cast<uint8_t>(sentKeys[channel][key]) : offsetKey;
            sentKeys[channel][key] = -1;
        }
    } else if (status >= 0xC0 && status <= 0xCF) {
        record.kind = queuedProgramChange;
        record.midi[1] = message.data1 & 0x7F;
        record.midi[2] = static_cast<uint8_t>(currentBank & 0xFF);
        record.bankSelectMsb = bankSelectMsb[channel];
        record.bankSelectLsb = bankSelectLsb[channel];
    } else if (isController(status, 32, message.data1)) {
        // Bank select: kept for the next program change, and sent with it
        // when that goes to the plug-in as MIDI.
        currentBank = message.data2;
        bankSelectLsb[channel] = static_cast<int8_t>(message.data2 & 0x7F);
        return S_OK;
    } else if (isController(status, 0, message.data1)) {
        bankSelectMsb[channel] = static_cast<int8_t>(message.data2 & 0x7F);
        return S_OK;
    }
    return translator.queue(record) ? S_OK : E_OUTOFMEMORY;
}

HRESULT InstrumentPath::control(const SynthControlCommand& command) {
    const int32_t amount = static_cast<int8_t>(command.setBits);
    switch (command.command) {
    case synthControlMute:
        if (!sourceMutes.change(command.sourceId, command.setBits, command.clearBits)) return E_OUTOFMEMORY;
        break;
    case synthControlVelocityOffsetA: translator.velocityOffsetA = amount; break;
    case synthControlVelocityOffsetB: translator.velocityOffsetB = amount; break;
    case synthControlKeyOffsetA: translator.keyOffsetA = amount; break;
    case synthControlKeyOffsetB: translator.keyOffsetB = amount; break;
    default: break;
    }
    return S_OK;
}

void InstrumentPath::streamStopped() {
    translator.reset();
    releaseDue = false;
}

}  // namespace ambrelink
