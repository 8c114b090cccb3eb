// MidiEventTranslator: the per-filter queue between a soft-synth host and
// the plug-in. It keeps the host's timed events sorted by host time (one
// input block per timeline), converts their times to sample positions
// through the host's clock, turns each into MIDI short messages (note-offs
// scheduled from note durations, parameter numbers expanded into their
// controller sequences) and hands every record out strictly in time order.
//
// Every operation runs under the owning filter's filterLock. Storage grows
// only in the operations the host's threads call (addInput, queue,
// beginBlock); what the streaming thread calls (peek, fetchNext, rebase,
// reset) never allocates.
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
    queuedProgramChange = 3,  // midi[1] program, midi[2] bank
};

// Sample positions are 64-bit here, so that a long session never wraps.
struct QueuedMidiRecord {
    int32_t kind = queuedMidi;
    int64_t time = 0;
    int32_t reserved = 0;
    int32_t sourceId = 0;
    uint8_t midi[4] = {};  // kind 0: status, data 1, data 2, 0; kind 3: 0, program, bank, 0
    int64_t newTime = 0;   // kind 1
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
    // Empties every list and the held-over record; keeps the offsets and the clock.
    void reset();
    // Sample position of a host time: 0 without a clock.
    int64_t toSamples(int32_t hostTime) const;

    // Sorted insertion of a received event; false when memory ran out.
    bool addInput(const TranslatorInput& input);
    // Sorted insertion into the pending list, with the held-over exchange;
    // false when memory ran out.
    bool queue(const QueuedMidiRecord& record);
    // Opens a new input block for the next timeline; false when memory ran out.
    bool beginBlock();
    // Switches to the next timeline: pending times move by newTime - jumpTime.
    void rebase(int64_t jumpTime, int64_t newTime);

    // The held-over record, or else the next one; false when there is none.
    bool peek(QueuedMidiRecord& record);
    // The earliest record of the input and the pending list.
    bool fetchNext(QueuedMidiRecord& record);

    int32_t keyOffsetA = 0;
    int32_t keyOffsetB = 0;
    int32_t velocityOffsetA = 0;
    int32_t velocityOffsetB = 0;

private:
    using InputPool = RecordPool<TranslatorInput>;
    using PendingPool = RecordPool<QueuedMidiRecord>;
    using InputBlock = SortedRecordList<TranslatorInput>;

    // Turns one input into records: the first into heldOver, the rest into
    // the pending list. False for an offset change, which yields none.
    bool translate(const TranslatorInput& input, int64_t time);
    void insertPending(const QueuedMidiRecord& record, bool atFront);
    // Drops the oldest block and gives its nodes back.
    void dropBlock(int32_t block);
    // Records the streaming thread may add to the pending list for an input.
    static int32_t followersOf(const TranslatorInput& input);

    const WAVEFORMATEX& format;
    IHostTimeConverter* converter = nullptr;

    InputPool inputs;
    PendingPool pendingRecords;
    // blocks[0] is the read block, blocks[blockCount - 1] the write block.
    InputBlock* blocks = nullptr;
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;
    SortedRecordList<QueuedMidiRecord> pending;
    // Pending nodes the stored inputs may still need on the streaming thread.
    int32_t followerReserve = 0;

    QueuedMidiRecord heldOver;
    bool heldOverValid = false;
    bool storageReady = false;
};

}  // namespace ambrelink
