// MidiEventTranslator: the per-filter queue between a soft-synth host and
// the plug-in. It keeps the host's timed events sorted by host time (one
// timeline per jump), converts their times to sample positions through the
// host's clock, turns each into MIDI short messages (note-offs scheduled
// from note durations, parameter numbers expanded into their controller
// sequences) and hands every record out strictly in time order.
//
// Each timeline holds the events and the queued records sent while it was
// the newest: what a host sends after a jump waits for that jump (but a
// stop or a further jump, which is the host's "now", goes where playback
// meets it soonest), and a jump leaves everything of the timeline before it
// behind.
//
// Every operation runs under the owning filter's filterLock. Storage grows
// only in the operations the host's threads call (addInput, queue,
// queueTranslated, beginTimeline); what the streaming thread calls (peek,
// fetchNext, rebase, reset) never allocates.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

#include "synth/record_pool.h"
#include "synth/synth_interfaces.h"

namespace ambrelink {

// One received event: the host's record and the source it came from.
struct TranslatorInput {
    HostEventRecord event;
    int32_t sourceId = 0;
};

enum QueuedRecordKind : int32_t {
    queuedMidi = 0,           // a MIDI short message
    queuedJump = 1,           // the timeline continues at newTime
    queuedStop = 2,           // playback stops
    queuedProgramChange = 3,  // midi: 0xC0 | channel, program, bank; bank selects below
};

// Sample positions are 64-bit here, so that a long session never wraps.
struct QueuedMidiRecord {
    int32_t kind = queuedMidi;
    int64_t time = 0;
    int32_t reserved = 0;
    int32_t sourceId = 0;
    uint8_t midi[4] = {};  // kind 0: status, data 1, data 2, 0; kind 3: 0xC0 | channel, program, bank, 0
    int64_t newTime = 0;   // kind 1
    // Kind 3: the bank select controllers (0 and 32) the host sent with the
    // program change, -1 where it sent none; passed on when the change goes
    // to the plug-in as MIDI.
    int8_t bankSelectMsb = -1;
    int8_t bankSelectLsb = -1;
};

class MidiEventTranslator {
public:
    // `format` is the owner's wave format, for its sample rate.
    explicit MidiEventTranslator(const WAVEFORMATEX& format);
    ~MidiEventTranslator();
    MidiEventTranslator(const MidiEventTranslator&) = delete;
    MidiEventTranslator& operator=(const MidiEventTranslator&) = delete;

    // False when the translator could not get its first storage.
    bool ready() const { return storageReady; }

    // The host's clock, not owned; null detaches it.
    void setTimeConverter(IHostTimeConverter* converter);
    // Empties every timeline and the held-over record; keeps the offsets
    // and the clock.
    void reset();
    // Sample position of a host time: 0 without a clock.
    int64_t toSamples(int32_t hostTime) const;

    // Sorted insertion of a received event into the newest timeline; false
    // when memory ran out.
    bool addInput(const TranslatorInput& input);
    // Sorted insertion of a record into the newest timeline (with the
    // held-over exchange when that is the one playing); false when memory
    // ran out.
    bool queue(const QueuedMidiRecord& record);
    // The same for a record whose time is the host's "now" (its transport
    // stopping or jumping): while jumps are pending that time may lie on the
    // timeline that plays or on one after them, and the record goes on the
    // timeline where playback reaches it soonest from `clock` (the playing
    // timeline's position), early or late. A jump placed before the end of
    // an earlier timeline leaves the timelines after that one unplayed, and
    // they go.
    bool queueNearestToPlayback(const QueuedMidiRecord& record, int64_t clock);
    // Translates an event at once, at the given sample positions of its
    // start and (for a note) its end, and queues what it gives. For events
    // that arrive while the host's transport is stopped, which are timed
    // from the moment they arrive rather than on a timeline.
    bool queueTranslated(const TranslatorInput& input, int64_t time, int64_t endTime);
    // Opens the timeline that a jump queued just before continues on, from
    // sample position `start`; false when memory ran out.
    bool beginTimeline(int64_t start);
    // Where the newest timeline begins: `clock` while it is the one
    // playing, else the position its jump continues at.
    int64_t newestTimelineStart(int64_t clock) const;
    // Switches to the next timeline. Everything left of the one before (its
    // unread events and queued records) lies past the jump point and is
    // never delivered.
    void rebase();

    // The held-over record, or else the next one; false when there is none.
    bool peek(QueuedMidiRecord& record);
    // The earliest record of the playing timeline's events and queue.
    bool fetchNext(QueuedMidiRecord& record);

    int32_t keyOffsetA = 0;
    int32_t keyOffsetB = 0;
    int32_t velocityOffsetA = 0;
    int32_t velocityOffsetB = 0;

private:
    using InputPool = RecordPool<TranslatorInput>;
    using PendingPool = RecordPool<QueuedMidiRecord>;

    // One timeline: its events by host time and its records by sample time.
    struct Timeline {
        SortedRecordList<TranslatorInput> inputs;
        SortedRecordList<QueuedMidiRecord> records;
        int64_t start = 0;
    };

    // What one input becomes: the first record, then the rest. A note's
    // note-off goes into the queue by its own time; a parameter number's
    // further controllers share the first one's time and follow it directly.
    struct Translation {
        QueuedMidiRecord records[4];
        int32_t count = 0;
        bool followersShareItsTime = false;
    };
    Translation translate(const TranslatorInput& input, int64_t time, int64_t endTime);

    Timeline& playing() { return timelines[0]; }
    Timeline& newest() { return timelines[timelineCount - 1]; }
    void insertRecord(Timeline& timeline, const QueuedMidiRecord& record, bool atFront);
    // Sorted insertion into the playing timeline, with the held-over exchange.
    void queueOnPlaying(const QueuedMidiRecord& record);
    // The time of the jump that ends timeline `index`; false when it has none.
    bool jumpEnding(int32_t index, int64_t& time) const;
    // Gives back every node of a timeline.
    void dropTimeline(Timeline& timeline);
    // Records the streaming thread may add to the queue for an input.
    static int32_t followersOf(const TranslatorInput& input);

    const WAVEFORMATEX& format;
    IHostTimeConverter* converter = nullptr;

    InputPool inputs;
    PendingPool pendingRecords;
    // timelines[0] is the one playing, timelines[timelineCount - 1] the newest.
    Timeline* timelines = nullptr;
    int32_t timelineCount = 0;
    int32_t timelineCapacity = 0;
    // Queue nodes the stored inputs may still need on the streaming thread.
    int32_t followerReserve = 0;

    QueuedMidiRecord heldOver;
    bool heldOverValid = false;
    bool storageReady = false;
};

}  // namespace ambrelink
