#include "synth/midi_event_translator.h"

#include <cstring>
#include <new>

namespace ambrelink {
namespace {

// Nodes made with the translator, so that a usual session never grows them.
constexpr int32_t initialInputNodes = 256;
constexpr int32_t initialPendingNodes = 256;
constexpr int32_t initialBlocks = 4;

constexpr int32_t fourteenBitMaximum = 0x3FFF;

int32_t clampTo(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

uint8_t dataByte(int32_t value) { return static_cast<uint8_t>(clampTo(value, 0, 127)); }

int32_t hostTimeOf(const TranslatorInput& input) { return input.event.time; }
int64_t sampleTimeOf(const QueuedMidiRecord& record) { return record.time; }

// time + duration in host units, kept within the host's 32-bit range.
int32_t hostTimeAfter(int32_t time, int32_t duration) {
    const int64_t end = static_cast<int64_t>(time) + duration;
    return static_cast<int32_t>(end > INT32_MAX ? INT32_MAX : (end < INT32_MIN ? INT32_MIN : end));
}

void setMidi(QueuedMidiRecord& record, uint8_t status, uint8_t data1, uint8_t data2) {
    record.midi[0] = status;
    record.midi[1] = data1;
    record.midi[2] = data2;
    record.midi[3] = 0;
}

}  // namespace

MidiEventTranslator::MidiEventTranslator(const WAVEFORMATEX& ownerFormat) : format(ownerFormat) {
    blocks = new (std::nothrow) InputBlock[initialBlocks];
    if (blocks) {
        blockCapacity = initialBlocks;
        blockCount = 1;
    }
    storageReady = blocks && inputs.reserve(initialInputNodes) && pendingRecords.reserve(initialPendingNodes);
}

MidiEventTranslator::~MidiEventTranslator() { delete[] blocks; }

void MidiEventTranslator::setTimeConverter(IHostTimeConverter* timeConverter) { converter = timeConverter; }

void MidiEventTranslator::reset() {
    inputs.giveAll();
    pendingRecords.giveAll();
    for (int32_t i = 0; i < blockCount; ++i) blocks[i] = InputBlock{};
    if (blocks) blockCount = 1;
    pending = SortedRecordList<QueuedMidiRecord>{};
    followerReserve = 0;
    heldOver = QueuedMidiRecord{};
    heldOverValid = false;
}

int64_t MidiEventTranslator::toSamples(int32_t hostTime) const {
    if (!converter) return 0;
    const LONG milliseconds = converter->HostTimeToMilliseconds(hostTime);
    const double rate = static_cast<double>(static_cast<uint32_t>(format.nSamplesPerSec));
    // In double precision, each step rounded to a double: the x87 unit of
    // the 32-bit build would otherwise keep more bits and truncate 1 ms at
    // 1000 Hz to sample 0. Truncated toward zero; the result fits 64 bits.
    volatile double seconds = static_cast<double>(milliseconds) / 1000.0;
    volatile double samples = rate * seconds;
    return static_cast<int64_t>(samples);
}

int32_t MidiEventTranslator::followersOf(const TranslatorInput& input) {
    switch (input.event.kind) {
    case hostEventNote: return 1;  // its note-off
    case hostEventRegisteredParameter:
    case hostEventNonRegisteredParameter: return 3;  // the controllers after the first
    default: return 0;
    }
}

bool MidiEventTranslator::addInput(const TranslatorInput& input) {
    if (!blocks) return false;
    const int32_t followers = followersOf(input);
    // One pending node more than the followers need: the held-over record
    // may have to go back into the pending list below.
    if (!inputs.reserve(1) || !pendingRecords.reserve(followerReserve + followers + 1)) return false;
    const int32_t node = inputs.take();
    inputs[node].item = input;
    blocks[blockCount - 1].insertSorted(inputs, node, hostTimeOf);
    followerReserve += followers;

    // A record fetched for a later buffer waits in heldOver; an event of the
    // same timeline that falls before it must not go out after it.
    if (heldOverValid && blockCount == 1 && toSamples(input.event.time) < heldOver.time) {
        insertPending(heldOver, true);
        heldOverValid = false;
    }
    return true;
}

bool MidiEventTranslator::queue(const QueuedMidiRecord& record) {
    if (!pendingRecords.reserve(followerReserve + 1)) return false;
    QueuedMidiRecord queued = record;
    bool backToFront = false;
    if (heldOverValid && queued.time < heldOver.time) {
        // The new record is due first: it waits in heldOver, and the old one
        // goes back to the front of the pending list. It was fetched before
        // every record there, so it stays ahead of those of its own time: a
        // note-on ahead of its note-off, a parameter number's first
        // controller ahead of the rest.
        QueuedMidiRecord earlier = queued;
        queued = heldOver;
        heldOver = earlier;
        backToFront = true;
    }
    insertPending(queued, backToFront);
    return true;
}

void MidiEventTranslator::insertPending(const QueuedMidiRecord& record, bool atFront) {
    const int32_t node = pendingRecords.take();
    if (node < 0) return;  // cannot happen: the host's threads reserve every node first
    pendingRecords[node].item = record;
    if (atFront)
        pending.insertFront(pendingRecords, node);
    else
        pending.insertSorted(pendingRecords, node, sampleTimeOf);
}

bool MidiEventTranslator::beginBlock() {
    if (!blocks) return false;
    if (blockCount == blockCapacity) {
        if (blockCapacity > INT32_MAX / 2) return false;
        InputBlock* larger = new (std::nothrow) InputBlock[blockCapacity * 2];
        if (!larger) return false;
        for (int32_t i = 0; i < blockCount; ++i) larger[i] = blocks[i];
        delete[] blocks;
        blocks = larger;
        blockCapacity *= 2;
    }
    blocks[blockCount++] = InputBlock{};
    return true;
}

void MidiEventTranslator::dropBlock(int32_t block) {
    for (int32_t node = blocks[block].head; node >= 0; node = inputs[node].next)
        followerReserve -= followersOf(inputs[node].item);
    blocks[block].release(inputs);
}

void MidiEventTranslator::rebase(int64_t jumpTime, int64_t newTime) {
    const int64_t shift = newTime - jumpTime;
    for (int32_t node = pending.head; node >= 0; node = pendingRecords[node].next) {
        int64_t& time = pendingRecords[node].item.time;
        time += shift;
        if (time < 0) time = 0;
    }
    if (!blocks) return;
    // The old timeline's unread events are never delivered.
    dropBlock(0);
    if (blockCount > 1) {
        for (int32_t i = 1; i < blockCount; ++i) blocks[i - 1] = blocks[i];
        --blockCount;
    }
}

bool MidiEventTranslator::peek(QueuedMidiRecord& record) {
    if (heldOverValid) {
        record = heldOver;
        return true;
    }
    return fetchNext(record);
}

bool MidiEventTranslator::fetchNext(QueuedMidiRecord& record) {
    // What heldOver held has been dealt with by now.
    heldOverValid = false;
    for (;;) {
        InputBlock* const read = blocks ? &blocks[0] : nullptr;
        const bool haveInput = read && !read->empty();
        const bool havePending = !pending.empty();
        if (!haveInput && !havePending) return false;
        // A negative time is simply due at once.
        const int64_t inputTime = haveInput ? toSamples(inputs[read->head].item.event.time) : 0;
        const bool takeInput =
            haveInput && (!havePending || inputTime < pendingRecords[pending.head].item.time);
        if (takeInput) {
            const int32_t node = read->popFront(inputs);
            const TranslatorInput input = inputs[node].item;
            inputs.give(node);
            const bool produced = translate(input, inputTime);
            followerReserve -= followersOf(input);
            if (!produced) continue;  // an offset change: fetch on
        } else {
            const int32_t node = pending.popFront(pendingRecords);
            heldOver = pendingRecords[node].item;
            pendingRecords.give(node);
        }
        heldOverValid = true;
        record = heldOver;
        return true;
    }
}

bool MidiEventTranslator::translate(const TranslatorInput& input, int64_t time) {
    const HostEventRecord& event = input.event;
    const uint8_t channel = static_cast<uint8_t>(event.channel & 0x0F);
    QueuedMidiRecord record;
    record.kind = queuedMidi;
    record.time = time;
    record.sourceId = input.sourceId;

    switch (event.kind) {
    case hostEventNote: {
        const uint8_t key = dataByte(keyOffsetA + keyOffsetB + event.byteAt(10));
        const uint8_t velocity = dataByte(velocityOffsetA + velocityOffsetB + event.byteAt(11));
        setMidi(record, static_cast<uint8_t>(0x90 | channel), key, velocity);
        heldOver = record;
        // The duration is added in host units, then converted; a note never
        // ends before it begins.
        QueuedMidiRecord noteOff = record;
        noteOff.time = toSamples(hostTimeAfter(event.time, event.int32At(13)));
        if (noteOff.time < time) noteOff.time = time;
        setMidi(noteOff, static_cast<uint8_t>(0x80 | channel), key, 0);
        insertPending(noteOff, false);
        return true;
    }
    case hostEventKeyPressure:
        setMidi(record, static_cast<uint8_t>(0xA0 | channel), event.byteAt(10), event.byteAt(11));
        break;
    case hostEventController:
        setMidi(record, static_cast<uint8_t>(0xB0 | channel), event.byteAt(10), event.byteAt(11));
        break;
    case hostEventProgram: {
        const int16_t bank = event.int16At(12);
        record.kind = queuedProgramChange;
        setMidi(record, 0, event.byteAt(10), bank >= 0 ? static_cast<uint8_t>(bank & 0xFF) : 0);
        break;
    }
    case hostEventChannelPressure:
        setMidi(record, static_cast<uint8_t>(0xD0 | channel), event.byteAt(11), 0);
        break;
    case hostEventWheel: {
        // Two seven-bit data bytes hold 0 to 16383 only.
        const int32_t value = clampTo(event.int16At(10), 0, fourteenBitMaximum);
        setMidi(record, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7F),
                static_cast<uint8_t>(value >> 7));
        break;
    }
    case hostEventRegisteredParameter:
    case hostEventNonRegisteredParameter: {
        const bool registered = event.kind == hostEventRegisteredParameter;
        const int32_t number = clampTo(static_cast<uint16_t>(event.int16At(10)), 0, fourteenBitMaximum);
        const int32_t value = clampTo(static_cast<uint16_t>(event.int16At(12)), 0, fourteenBitMaximum);
        const uint8_t status = static_cast<uint8_t>(0xB0 | channel);
        setMidi(record, status, registered ? 0x65 : 0x63, static_cast<uint8_t>(number >> 7));
        heldOver = record;
        // Put in front in reverse, so they leave as number LSB, data MSB, data LSB.
        QueuedMidiRecord follower = record;
        setMidi(follower, status, 0x26, static_cast<uint8_t>(value & 0x7F));
        insertPending(follower, true);
        setMidi(follower, status, 0x06, static_cast<uint8_t>(value >> 7));
        insertPending(follower, true);
        setMidi(follower, status, registered ? 0x64 : 0x62, static_cast<uint8_t>(number & 0x7F));
        insertPending(follower, true);
        return true;
    }
    case hostEventVelocityOffsetA: velocityOffsetA = event.amount; return false;
    case hostEventVelocityOffsetB: velocityOffsetB = event.amount; return false;
    case hostEventKeyOffsetA: keyOffsetA = event.amount; return false;
    case hostEventKeyOffsetB: keyOffsetB = event.amount; return false;
    default: return false;  // never stored: SendEvents drops every other kind
    }
    heldOver = record;
    return true;
}

}  // namespace ambrelink
