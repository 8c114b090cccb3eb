#include "synth/midi_event_translator.h"

#include <cstring>
#include <new>

namespace ambrelink {
namespace {

// Nodes made with the translator, so that a usual session never grows them.
constexpr int32_t initialInputNodes = 256;
constexpr int32_t initialPendingNodes = 256;
constexpr int32_t initialTimelines = 4;

constexpr int32_t fourteenBitMaximum = 0x3FFF;

int32_t clampTo(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

uint8_t dataByte(int32_t value) { return static_cast<uint8_t>(clampTo(value, 0, 127)); }

int32_t hostTimeOf(const TranslatorInput& input) { return input.event.time; }
int64_t sampleTimeOf(const QueuedMidiRecord& record) { return record.time; }

// The most records one input becomes, and a node more for the held-over
// record that may have to go back into the queue.
constexpr int32_t mostRecordsPerInput = 4;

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
    timelines = new (std::nothrow) Timeline[initialTimelines];
    if (timelines) {
        timelineCapacity = initialTimelines;
        timelineCount = 1;
    }
    storageReady = timelines && inputs.reserve(initialInputNodes) && pendingRecords.reserve(initialPendingNodes);
}

MidiEventTranslator::~MidiEventTranslator() { delete[] timelines; }

void MidiEventTranslator::setTimeConverter(IHostTimeConverter* timeConverter) { converter = timeConverter; }

void MidiEventTranslator::reset() {
    inputs.giveAll();
    pendingRecords.giveAll();
    for (int32_t i = 0; i < timelineCount; ++i) timelines[i] = Timeline{};
    if (timelines) timelineCount = 1;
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
    if (!timelines) return false;
    const int32_t followers = followersOf(input);
    // One queue node more than the followers need: the held-over record
    // may have to go back into the queue below.
    if (!inputs.reserve(1) || !pendingRecords.reserve(followerReserve + followers + 1)) return false;
    const int32_t node = inputs.take();
    inputs[node].item = input;
    newest().inputs.insertSorted(inputs, node, hostTimeOf);
    followerReserve += followers;

    // A record fetched for a later buffer waits in heldOver; an event of the
    // same timeline that falls before it must not go out after it.
    if (heldOverValid && timelineCount == 1 && toSamples(input.event.time) < heldOver.time) {
        insertRecord(playing(), heldOver, true);
        heldOverValid = false;
    }
    return true;
}

bool MidiEventTranslator::queue(const QueuedMidiRecord& record) {
    if (!timelines || !pendingRecords.reserve(followerReserve + 1)) return false;
    if (timelineCount > 1) {
        // Waits for the jump before it; nothing of that timeline is held over yet.
        insertRecord(newest(), record, false);
        return true;
    }
    queueOnPlaying(record);
    return true;
}

bool MidiEventTranslator::queueNearestToPlayback(const QueuedMidiRecord& record, int64_t clock) {
    if (!timelines || !pendingRecords.reserve(followerReserve + 1)) return false;
    // For each timeline that still plays as far as the record's time: the
    // frames from now until playback gets there (negative: passed already).
    int32_t nearest = timelineCount - 1;
    int64_t nearestDistance = INT64_MAX;
    int64_t entry = clock;   // where playback enters the timeline, on its positions
    int64_t travelled = 0;   // frames played from now until then
    for (int32_t index = 0; index < timelineCount; ++index) {
        int64_t end = INT64_MAX;
        const bool ends = index + 1 < timelineCount && jumpEnding(index, end);
        if (record.time < end) {
            const int64_t due = travelled + (record.time - entry);
            const int64_t distance = due < 0 ? -due : due;
            if (distance < nearestDistance) {
                nearest = index;
                nearestDistance = distance;
            }
        }
        if (!ends) break;
        travelled += end > entry ? end - entry : 0;
        entry = timelines[index + 1].start;
    }
    if (record.kind == queuedJump) {
        // Playing leaves that timeline here, so the jump that ended it and
        // the timelines after it are never reached.
        while (timelineCount - 1 > nearest) {
            --timelineCount;
            dropTimeline(timelines[timelineCount]);
            timelines[timelineCount] = Timeline{};
        }
    }
    if (nearest == 0)
        queueOnPlaying(record);
    else
        insertRecord(timelines[nearest], record, false);
    return true;
}

bool MidiEventTranslator::jumpEnding(int32_t index, int64_t& time) const {
    // The playing timeline's jump may be the record fetched for a later buffer.
    if (index == 0 && heldOverValid && heldOver.kind == queuedJump) {
        time = heldOver.time;
        return true;
    }
    for (int32_t node = timelines[index].records.head; node >= 0; node = pendingRecords[node].next) {
        if (pendingRecords[node].item.kind != queuedJump) continue;
        time = pendingRecords[node].item.time;
        return true;
    }
    return false;
}

void MidiEventTranslator::queueOnPlaying(const QueuedMidiRecord& record) {
    QueuedMidiRecord queued = record;
    bool backToFront = false;
    if (heldOverValid && queued.time < heldOver.time) {
        // The new record is due first: it waits in heldOver, and the old one
        // goes back to the front of the queue. It was fetched before every
        // record there, so it stays ahead of those of its own time: a
        // note-on ahead of its note-off, a parameter number's first
        // controller ahead of the rest.
        QueuedMidiRecord earlier = queued;
        queued = heldOver;
        heldOver = earlier;
        backToFront = true;
    }
    insertRecord(playing(), queued, backToFront);
}

bool MidiEventTranslator::queueTranslated(const TranslatorInput& input, int64_t time, int64_t endTime) {
    if (!timelines || !pendingRecords.reserve(followerReserve + mostRecordsPerInput + 1)) return false;
    const Translation translation = translate(input, time, endTime);
    // In order: equal times keep their order of arrival.
    for (int32_t i = 0; i < translation.count; ++i) queue(translation.records[i]);
    return true;
}

void MidiEventTranslator::insertRecord(Timeline& timeline, const QueuedMidiRecord& record, bool atFront) {
    const int32_t node = pendingRecords.take();
    if (node < 0) return;  // cannot happen: the host's threads reserve every node first
    pendingRecords[node].item = record;
    if (atFront)
        timeline.records.insertFront(pendingRecords, node);
    else
        timeline.records.insertSorted(pendingRecords, node, sampleTimeOf);
}

bool MidiEventTranslator::beginTimeline(int64_t start) {
    if (!timelines) return false;
    if (timelineCount == timelineCapacity) {
        if (timelineCapacity > INT32_MAX / 2) return false;
        Timeline* larger = new (std::nothrow) Timeline[timelineCapacity * 2];
        if (!larger) return false;
        for (int32_t i = 0; i < timelineCount; ++i) larger[i] = timelines[i];
        delete[] timelines;
        timelines = larger;
        timelineCapacity *= 2;
    }
    Timeline opened;
    opened.start = start;
    timelines[timelineCount++] = opened;
    return true;
}

int64_t MidiEventTranslator::newestTimelineStart(int64_t clock) const {
    return timelineCount > 1 ? timelines[timelineCount - 1].start : clock;
}

void MidiEventTranslator::dropTimeline(Timeline& timeline) {
    for (int32_t node = timeline.inputs.head; node >= 0; node = inputs[node].next)
        followerReserve -= followersOf(inputs[node].item);
    timeline.inputs.release(inputs);
    timeline.records.release(pendingRecords);
}

void MidiEventTranslator::rebase() {
    if (!timelines) return;
    dropTimeline(playing());
    if (timelineCount > 1) {
        for (int32_t i = 1; i < timelineCount; ++i) timelines[i - 1] = timelines[i];
        --timelineCount;
    } else {
        // A jump whose timeline was never opened (memory ran out): the
        // playing one simply goes on, empty.
        playing() = Timeline{};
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
    if (!timelines) return false;
    for (;;) {
        Timeline& timeline = playing();
        const bool haveInput = !timeline.inputs.empty();
        const bool haveQueued = !timeline.records.empty();
        if (!haveInput && !haveQueued) return false;
        // A negative time is simply due at once.
        const int64_t inputTime = haveInput ? toSamples(inputs[timeline.inputs.head].item.event.time) : 0;
        const bool takeInput =
            haveInput && (!haveQueued || inputTime < pendingRecords[timeline.records.head].item.time);
        if (takeInput) {
            const int32_t node = timeline.inputs.popFront(inputs);
            const TranslatorInput input = inputs[node].item;
            inputs.give(node);
            followerReserve -= followersOf(input);
            const int64_t endTime =
                input.event.kind == hostEventNote ? toSamples(hostTimeAfter(input.event.time, input.event.int32At(13)))
                                                  : inputTime;
            const Translation translation = translate(input, inputTime, endTime);
            if (translation.count == 0) continue;  // an offset change: fetch on
            heldOver = translation.records[0];
            if (translation.followersShareItsTime) {
                // Put in front in reverse, so that they leave in order right behind the first.
                for (int32_t i = translation.count - 1; i >= 1; --i)
                    insertRecord(timeline, translation.records[i], true);
            } else {
                for (int32_t i = 1; i < translation.count; ++i) insertRecord(timeline, translation.records[i], false);
            }
        } else {
            const int32_t node = timeline.records.popFront(pendingRecords);
            heldOver = pendingRecords[node].item;
            pendingRecords.give(node);
        }
        heldOverValid = true;
        record = heldOver;
        return true;
    }
}

MidiEventTranslator::Translation MidiEventTranslator::translate(const TranslatorInput& input, int64_t time,
                                                                int64_t endTime) {
    const HostEventRecord& event = input.event;
    const uint8_t channel = static_cast<uint8_t>(event.channel & 0x0F);
    Translation out;
    QueuedMidiRecord record;
    record.kind = queuedMidi;
    record.time = time;
    record.sourceId = input.sourceId;

    switch (event.kind) {
    case hostEventNote: {
        const uint8_t key = dataByte(keyOffsetA + keyOffsetB + event.byteAt(10));
        const uint8_t velocity = dataByte(velocityOffsetA + velocityOffsetB + event.byteAt(11));
        setMidi(record, static_cast<uint8_t>(0x90 | channel), key, velocity);
        out.records[out.count++] = record;
        // A note never ends before it begins; its note-off has the key its
        // note-on was sent with.
        QueuedMidiRecord noteOff = record;
        noteOff.time = endTime < time ? time : endTime;
        setMidi(noteOff, static_cast<uint8_t>(0x80 | channel), key, 0);
        out.records[out.count++] = noteOff;
        return out;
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
        setMidi(record, static_cast<uint8_t>(0xC0 | channel), event.byteAt(10) & 0x7F,
                bank >= 0 ? static_cast<uint8_t>(bank & 0xFF) : 0);
        if (bank >= 0) {
            record.bankSelectMsb = static_cast<int8_t>((bank >> 7) & 0x7F);
            record.bankSelectLsb = static_cast<int8_t>(bank & 0x7F);
        }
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
        // Number MSB, number LSB, data MSB, data LSB, all at one sample.
        const bool registered = event.kind == hostEventRegisteredParameter;
        const int32_t number = clampTo(static_cast<uint16_t>(event.int16At(10)), 0, fourteenBitMaximum);
        const int32_t value = clampTo(static_cast<uint16_t>(event.int16At(12)), 0, fourteenBitMaximum);
        const uint8_t status = static_cast<uint8_t>(0xB0 | channel);
        const uint8_t sequence[4][2] = {{static_cast<uint8_t>(registered ? 0x65 : 0x63), static_cast<uint8_t>(number >> 7)},
                                        {static_cast<uint8_t>(registered ? 0x64 : 0x62), static_cast<uint8_t>(number & 0x7F)},
                                        {0x06, static_cast<uint8_t>(value >> 7)},
                                        {0x26, static_cast<uint8_t>(value & 0x7F)}};
        for (const auto& controller : sequence) {
            setMidi(record, status, controller[0], controller[1]);
            out.records[out.count++] = record;
        }
        out.followersShareItsTime = true;
        return out;
    }
    case hostEventVelocityOffsetA: velocityOffsetA = event.amount; return out;
    case hostEventVelocityOffsetB: velocityOffsetB = event.amount; return out;
    case hostEventKeyOffsetA: keyOffsetA = event.amount; return out;
    case hostEventKeyOffsetB: keyOffsetB = event.amount; return out;
    default: return out;  // never stored: SendEvents drops every other kind
    }
    out.records[out.count++] = record;
    return out;
}

}  // namespace ambrelink
