#include "synth/midi_block.h"

#include "filter/adapter_filter.h"
#include "synth/midi_event_translator.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

constexpr uint8_t allNotesOffController = 0x7B;

void writeMidiEvent(VstMidiEvent& event, int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) {
    event = VstMidiEvent{};
    event.type = kVstMidiType;
    event.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
}

// Controllers 99, 98 and 6 on any channel set a plug-in parameter, as the
// non-registered parameter messages do on a hardware synth.
void trackParameterControllers(AdapterFilter& filter, const uint8_t* midi) {
    switch (midi[1]) {
    case 99: filter.nrpnMsb = midi[2]; break;
    case 98: filter.nrpnLsb = midi[2]; break;
    case 6:
        if (filter.host) filter.host->setParameter(filter.nrpnMsb * 128 + filter.nrpnLsb, midi[2] / 128.0f);
        break;
    default: break;
    }
}

}  // namespace

void runMidiBlock(AdapterFilter& filter, int32_t frames) {
    VstEvents& list = *filter.eventBlock;
    list.numEvents = 0;
    MidiEventTranslator* translator = filter.translator;
    if (!translator || frames <= 0) {
        if (frames > 0) filter.sampleClock += frames;
        return;
    }

    // The buffer is walked in segments of one timeline each: `segmentStart`
    // frames of the buffer lie before the current segment, whose first frame
    // is at timeline position `clock`. Offsets are counted from the buffer's
    // start, so they stay within 0 to frames - 1 whatever jumps occur.
    int32_t segmentStart = 0;
    int64_t clock = filter.sampleClock;
    QueuedMidiRecord record;
    bool has = translator->peek(record);
    while (has) {
        int64_t intoSegment = record.time - clock;
        if (intoSegment < 0) intoSegment = 0;  // late records go out at once
        if (intoSegment >= frames - segmentStart) break;  // waits for a later buffer
        const int32_t offset = segmentStart + static_cast<int32_t>(intoSegment);

        bool stopped = false;
        if (record.kind == queuedMidi) {
            // A full list keeps this message, and all after it, for the next buffer.
            if (list.numEvents == eventCapacity) break;
            const uint8_t status = record.midi[0];
            if (status >= 0xB0 && status <= 0xBF) trackParameterControllers(filter, record.midi);
            const bool mutedNoteOn = status >= 0x90 && status <= 0x9F && filter.sourceMutes.isMuted(record.sourceId);
            if (!mutedNoteOn)
                writeMidiEvent(filter.eventRecords[list.numEvents++], offset, status, record.midi[1], record.midi[2]);
        } else if (record.kind == queuedJump) {
            segmentStart = offset;
            translator->rebase(record.time, record.newTime);
            clock = record.newTime;
        } else if (record.kind == queuedStop) {
            // Messages gathered for this buffer are discarded with the queues.
            translator->reset();
            writeMidiEvent(filter.eventRecords[0], offset, 0xB0, allNotesOffController, 0);
            list.numEvents = 1;
            filter.freeRunning = 1;
            stopped = true;
        } else if (record.kind == queuedProgramChange) {
            // Applied by the host's idle timer, never on this thread.
            filter.currentBank = record.midi[2];
            if (filter.host) filter.host->requestProgramChange(record.midi[1] + 128 * record.midi[2]);
        }
        has = !stopped && translator->fetchNext(record);
    }
    filter.sampleClock = clock + (frames - segmentStart);
}

}  // namespace ambrelink
