// The MIDI block of the processing call: once per buffer, before the
// plug-in runs, every translator record that falls inside the buffer is
// acted on: MIDI messages fill the event list at their sample offsets, and
// timeline jumps, stops and program changes take effect. Notes the plug-in
// holds when a jump or a stop empties the queues are ended there.
#include "synth/instrument_path.h"

#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

// Appends MIDI events to the event list at one sample offset.
class EventWriter {
public:
    EventWriter(VstEvents& list, VstMidiEvent* records) : list(list), records(records) {}

    EventWriter& at(int32_t sampleOffset) {
        offset = sampleOffset;
        return *this;
    }
    bool hasRoomFor(int32_t count) const { return list.numEvents + count <= eventCapacity; }
    bool operator()(uint8_t status, uint8_t data1, uint8_t data2) {
        if (!hasRoomFor(1)) return false;
        VstMidiEvent& event = records[list.numEvents++];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
        event.deltaFrames = offset;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        return true;
    }

private:
    VstEvents& list;
    VstMidiEvent* records;
    int32_t offset = 0;
};

// The plug-in program a program change names, when the plug-in has it:
// program + 128 x bank. -1 when the change is to go to it as MIDI.
int32_t pluginProgramOf(VstHost* host, const QueuedMidiRecord& record) {
    if (!host) return -1;
    const int32_t program = record.midi[1] + 128 * record.midi[2];
    return program < host->getNumPrograms() ? program : -1;
}

bool isNoteOn(const uint8_t* midi) { return midi[0] >= 0x90 && midi[0] <= 0x9F && midi[2] > 0; }

}  // namespace

void InstrumentPath::trackParameterControllers(VstHost* host, const uint8_t* midi) {
    // Controllers 99 and 98 choose a plug-in parameter for their channel, as
    // the non-registered parameter messages do on a hardware synth, and
    // data entry on that channel sets it. A registered parameter (101, 100)
    // is the instrument's own business: it ends the channel's choice.
    ParameterChoice& choice = parameterChoices[midi[0] & 0x0F];
    switch (midi[1]) {
    case 99:
        choice.msb = midi[2];
        choice.chosen = true;
        break;
    case 98:
        choice.lsb = midi[2];
        choice.chosen = true;
        break;
    case 101:
    case 100: choice.chosen = false; break;
    case 6:
        if (choice.chosen && host) host->setParameter(choice.msb * 128 + choice.lsb, midi[2] / 128.0f);
        break;
    default: break;
    }
}

void InstrumentPath::runMidiBlock(VstHost* host, int32_t frames) {
    VstEvents& list = *eventBlock;
    list.numEvents = 0;
    if (frames <= 0) return;
    EventWriter write(list, eventRecords);
    // Notes a restart left sounding (or a release that did not fit before).
    if (releaseDue) releaseDue = !heldNotes.release(write.at(0));

    // The buffer is walked in segments of one timeline each: `segmentStart`
    // frames of the buffer lie before the current segment, whose first frame
    // is at timeline position `clock`. Offsets are counted from the buffer's
    // start, so they stay within 0 to frames - 1 whatever jumps occur.
    int32_t segmentStart = 0;
    int64_t clock = sampleClock;
    QueuedMidiRecord record;
    bool has = translator.peek(record);
    while (has) {
        int64_t intoSegment = record.time - clock;
        if (intoSegment < 0) intoSegment = 0;  // late records go out at once
        const int32_t segmentFrames = frames - segmentStart;
        if (intoSegment >= segmentFrames) {
            // A change to one of the plug-in's programs applies on the idle
            // timer, which runs between buffers: one due at the first frame
            // after this buffer is asked for now, so that it is in place for
            // the notes of that frame. Anything else waits for its buffer.
            const int32_t program = record.kind == queuedProgramChange && intoSegment == segmentFrames
                                        ? pluginProgramOf(host, record)
                                        : -1;
            if (program < 0) break;
            currentBank = record.midi[2];
            host->requestProgramChange(program);
            has = translator.fetchNext(record);
            continue;
        }
        const int32_t offset = segmentStart + static_cast<int32_t>(intoSegment);

        bool stopped = false;
        if (record.kind == queuedMidi) {
            // A full list keeps this message, and all after it, for the next buffer.
            if (!write.hasRoomFor(1)) break;
            const uint8_t* midi = record.midi;
            if (midi[0] >= 0xB0 && midi[0] <= 0xBF) trackParameterControllers(host, midi);
            // A muted source loses its note-ons; its note-offs still end what was sent.
            if (!(isNoteOn(midi) && sourceMutes.isMuted(record.sourceId))) {
                write.at(offset)(midi[0], midi[1], midi[2]);
                heldNotes.noteSent(midi[0], midi[1], midi[2]);
            }
        } else if (record.kind == queuedJump) {
            // The old timeline's note-offs are left behind with it: its notes end here.
            if (!heldNotes.release(write.at(offset))) releaseDue = true;
            segmentStart = offset;
            translator.rebase();
            clock = record.newTime;
        } else if (record.kind == queuedStop) {
            // Everything queued goes; the messages before the stop in this
            // buffer stay, and every note the plug-in holds ends here.
            translator.reset();
            if (!heldNotes.release(write.at(offset))) releaseDue = true;
            freeRunning = 1;
            stopped = true;
        } else if (record.kind == queuedProgramChange) {
            const int32_t program = pluginProgramOf(host, record);
            if (program >= 0) {
                // Applied by the host's idle timer, never on this thread.
                currentBank = record.midi[2];
                host->requestProgramChange(program);
            } else {
                // A program the plug-in has no program for (an instrument
                // that picks its sounds by MIDI program change) goes to it
                // as MIDI, after the bank selects the host sent.
                const int32_t needed = 1 + (record.bankSelectMsb >= 0) + (record.bankSelectLsb >= 0);
                if (!write.hasRoomFor(needed)) break;
                const uint8_t channel = record.midi[0] & 0x0F;
                const uint8_t controller = static_cast<uint8_t>(0xB0 | channel);
                write.at(offset);
                if (record.bankSelectMsb >= 0) write(controller, 0, static_cast<uint8_t>(record.bankSelectMsb));
                if (record.bankSelectLsb >= 0) write(controller, 32, static_cast<uint8_t>(record.bankSelectLsb));
                write(static_cast<uint8_t>(0xC0 | channel), record.midi[1], 0);
                heldNotes.noteSent(static_cast<uint8_t>(0xC0 | channel), record.midi[1], 0);
                currentBank = record.midi[2];
            }
        }
        has = !stopped && translator.fetchNext(record);
    }
    sampleClock = clock + (frames - segmentStart);
}

bool InstrumentPath::collectRelease() {
    eventBlock->numEvents = 0;
    if (!heldNotes.needsRelease()) return false;
    EventWriter write(*eventBlock, eventRecords);
    releaseDue = !heldNotes.release(write.at(0));
    return eventBlock->numEvents > 0;
}

}  // namespace ambrelink
