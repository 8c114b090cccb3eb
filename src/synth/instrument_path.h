// InstrumentPath: everything between a soft-synth host and the plug-in's
// event list. It owns the translator and the state the host's transport
// and events change (the host's clock, the sample clock of the current
// timeline, parameter-number and bank selections, the time of the last
// stop, per-source mutes), the table of notes the plug-in is holding, and
// the event list handed to the plug-in with each buffer.
//
// The filter owns one. Every operation runs under the filter's filterLock:
// the host's calls (through the soft-synth faces) on the host's threads,
// the MIDI block on the streaming thread.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "synth/held_notes.h"
#include "synth/midi_event_translator.h"
#include "synth/source_mutes.h"
#include "synth/synth_interfaces.h"
#include "vsthost/vst2_abi.h"

namespace ambrelink {

class VstHost;

// Events the plug-in can get with one buffer.
inline constexpr int32_t eventCapacity = 512;

class InstrumentPath {
public:
    // `streamFormat` is the owner's wave format, for its sample rate.
    explicit InstrumentPath(const WAVEFORMATEX& streamFormat);
    ~InstrumentPath();
    InstrumentPath(const InstrumentPath&) = delete;
    InstrumentPath& operator=(const InstrumentPath&) = delete;

    // False when the event list or the translator could not get their storage.
    bool ready() const;

    // The host's transport and events (instrument_path.cpp).
    // Asks `host` for its clock and keeps the reference the query took;
    // the clock attached before is let go either way.
    HRESULT connectClock(IUnknown* host);
    void disconnectClock();
    // Playback starts: the queues are emptied, and notes still sounding
    // are ended at the start of the next buffer.
    void start(LONG hostTime);
    HRESULT jump(LONG newTime, LONG jumpTime);
    HRESULT stop(LONG hostTime);
    HRESULT receiveEvent(const HostEventRecord& event, LONG sourceId);
    HRESULT receiveShortMessage(const ShortMessageRecord& message, LONG sourceId);
    HRESULT control(const SynthControlCommand& command);

    // The audio path (midi_block.cpp). Fills the event list with what falls
    // inside the next `frames` frames, acts on jumps, stops and program
    // changes, and moves sampleClock to the end of those frames.
    void runMidiBlock(VstHost* host, int32_t frames);
    // When streaming stops, before the plug-in is switched off: the next
    // part of the release of its held notes in the event list, to be
    // processed with a buffer; false once nothing is left to release.
    bool collectRelease();
    // After streaming stopped: what is queued is discarded with the run.
    void streamStopped();

    VstEvents* eventList() const { return eventBlock; }

    MidiEventTranslator translator;
    // The host's clock: one reference from connectClock until disconnectClock.
    IHostTimeConverter* timeConverter = nullptr;
    // Sample position of the next buffer's start on the current timeline.
    int64_t sampleClock = 0;
    // Per channel, as MIDI chooses them: the parameter number from
    // controllers 99 and 98; data entry (controller 6) on that channel sets
    // that plug-in parameter only while it is chosen, which controllers 101
    // and 100 (a registered parameter) on that channel end.
    struct ParameterChoice {
        int32_t msb = 0;
        int32_t lsb = 0;
        bool chosen = false;
    };
    ParameterChoice parameterChoices[16];
    // Bank of the last program change; set by bank select (controller 32).
    int32_t currentBank = 0;
    // Set until the host's first Start and again after each stop.
    uint8_t freeRunning = 1;
    // Host time of the last Stop.
    int32_t timeOrigin = 0;
    SourceMuteList sourceMutes;
    HeldNoteTable heldNotes;
    // The event list in the VST layout, with room for eventCapacity
    // pointers, each at its own record of eventRecords.
    VstEvents* eventBlock = nullptr;
    VstMidiEvent* eventRecords = nullptr;

private:
    // Sample position of a host time on the newest timeline; while the
    // transport is stopped, relative to the time of the last stop.
    int64_t placeOnNewestTimeline(int32_t hostTime) const;
    void trackParameterControllers(VstHost* host, const uint8_t* midi);

    // The held notes still to be ended at the start of the next buffer.
    bool releaseDue = false;
    // Per channel: the bank select controllers last sent (-1: none), and
    // for each key a short note-on gave, the key it was sent with after the
    // key offsets, so that its note-off ends that key (-1: none).
    int8_t bankSelectMsb[16];
    int8_t bankSelectLsb[16];
    int8_t sentKeys[16][128];
    void* eventBlockStorage = nullptr;
};

}  // namespace ambrelink
