// The audio path: every buffer the input pin receives is split into the
// plug-in's channels (single precision, or double for a 64-bit float stream
// through a plug-in that processes doubles), run through the plug-in in the
// work buffers, and written back into the same buffer, which the base then
// delivers downstream. Streaming start and stop switch the plug-in on and off.
//
// Nothing here allocates, and each direction is one pass over the data
// (stream_conversion.h chooses the conversions; channel_mapping.h says which
// stream channel meets which of the plug-in's). The work buffers are sized when
// streaming starts, from the connection's allocators, so that every sample
// is one plug-in call and the plug-in's block size grows only where a
// sample is longer than any before it. A sample larger than its allocator
// promised goes through in equal pieces. Once the plug-in has crashed, the buffers are
// left as a switched-off plug-in leaves them: an effect's unchanged, an
// instrument's silent.
#include "filter/adapter_filter.h"

#include "filter/sample_conversion.h"
#include "vsthost/fault_guard.h"
#include "vsthost/vst_host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace ambrelink {

HRESULT AdapterFilter::Transform(IMediaSample* sample) {
    FilterLockHold hold(filterLock);

    BYTE* data = nullptr;
    if (!sample || FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    const LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    // The host's floating-point modes for this buffer, which the thread gets
    // back if the plug-in faults in it.
    recordModesForStreamingCalls();

    // The MIDI block and the scheduled parameter changes due before this
    // buffer's end (automation.cpp) reach the plug-in in every format.
    const LONG frames = length / conversion.frameBytes();
    runAutomationStep(frames, sample);
    transformInPieces(data, frames);
    return S_OK;
}

namespace {

// The most pieces worth looking through for an even split.
constexpr LONG evenSplitSearch = 64;

// The length of the pieces a buffer of `frames` frames is cut into when it
// does not fit the work buffers. Equal pieces keep the plug-in's block size
// steady; when no piece count close to the least one divides the buffer,
// only the last piece is shorter.
LONG pieceLength(LONG frames, LONG capacity) {
    const LONG fewest = (frames + capacity - 1) / capacity;
    for (LONG pieces = fewest; pieces < fewest + evenSplitSearch && pieces <= 2 * fewest; ++pieces)
        if (frames % pieces == 0) return frames / pieces;
    return (frames + fewest - 1) / fewest;
}

// The buffer size of the allocator, or 0 when there is none.
LONG bufferBytesOf(IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES properties = {};
    if (!allocator || FAILED(allocator->GetProperties(&properties))) return 0;
    return properties.cbBuffer > 0 ? properties.cbBuffer : 0;
}

}  // namespace

void AdapterFilter::transformInPieces(BYTE* data, LONG frames) {
    const size_t frameBytes = static_cast<size_t>(conversion.frameBytes());
    // Doubles take two floats' room.
    const LONG capacity = conversion.inDoubles() ? workBufferCapacity / 2 : workBufferCapacity;
    const LONG piece = frames <= capacity ? frames : pieceLength(frames, capacity);
    const WorkChannels work{channelList, doubleChannelList};
    const int32_t given = conversion.plan().givenChannels;
    LONG midiDone = 0;  // frames whose MIDI block has run
    for (LONG done = 0; done < frames;) {
        BYTE* const at = data + static_cast<size_t>(done) * frameBytes;
        if (host && host->hasCrashed()) {
            // Also the piece the plug-in faulted in: what it left in the
            // work buffers is not used. The events due are taken all the
            // same, so that they do not pile up.
            if (midiDone < frames) instrument.runMidiBlock(host, static_cast<int32_t>(frames - midiDone));
            leaveAsSwitchedOff(at, static_cast<size_t>(frames - done) * frameBytes);
            return;
        }
        const int32_t count = static_cast<int32_t>(std::min<LONG>(frames - done, piece));
        // Each piece gets the events that fall inside it, at offsets from its start.
        instrument.runMidiBlock(host, count);
        midiDone = done + count;
        conversion.split(at, work, count);
        if (host && conversion.inDoubles())
            host->processDoubleChannels(doubleChannelList, given, count, instrument.eventList());
        else if (host)
            host->processChannels(channelList, given, count, instrument.eventList());
        if (host && host->hasCrashed()) continue;
        conversion.merge(at, work, count);
        done += count;
    }
}

void AdapterFilter::configureConversion() {
    // Without a plug-in the audio only goes through the conversions: as
    // through one that changes nothing, with a channel for each.
    const bool loaded = host && host->isLoaded();
    const int32_t wide = streamFormat.channels > 2 ? streamFormat.channels : 2;
    const ChannelPlan plan = planChannels(streamFormat.channels, loaded ? host->inputCount() : wide,
                                          loaded ? host->outputCount() : wide, entry->registerAsSynth != 0);
    conversion.configure(streamFormat, plan, loaded && host->processesDoubles());
}

void AdapterFilter::listWorkBuffers(float* const* buffers) {
    for (int32_t c = 0; c < maxStreamChannels; ++c) {
        channelList[c] = buffers[c];
        doubleChannelList[c] = reinterpret_cast<double*>(buffers[c]);
    }
    leftBuffer = channelList[0];
    rightBuffer = channelList[1];
}

void AdapterFilter::leaveAsSwitchedOff(BYTE* frames, size_t bytes) {
    // An effect passes its input on unchanged; an instrument falls silent
    // (all-zero bytes are silence in both sample formats).
    if (entry->registerAsSynth) std::memset(frames, 0, bytes);
}

void AdapterFilter::sizeWorkBuffers() {
    // Samples reach Transform from the input connection's allocator, or as
    // copies in the output connection's when the two differ.
    const LONG bufferBytes = std::max(bufferBytesOf(InputPin() ? InputPin()->PeekAllocator() : nullptr),
                                      bufferBytesOf(OutputPin() ? OutputPin()->PeekAllocator() : nullptr));
    const LONG frames = bufferBytes / conversion.frameBytes();
    // Floats per channel: doubles take two.
    const LONG needed = conversion.inDoubles() ? 2 * frames : frames;
    if (needed <= workBufferCapacity) return;

    float* buffers[maxStreamChannels] = {};
    for (float*& buffer : buffers) {
        buffer = new (std::nothrow) float[static_cast<size_t>(needed)]();
        if (buffer) continue;
        // The buffers we have still work: longer samples go through in pieces.
        for (float* made : buffers) delete[] made;
        return;
    }
    for (float* old : channelList) delete[] old;
    listWorkBuffers(buffers);
    workBufferCapacity = static_cast<int32_t>(needed);
}

HRESULT AdapterFilter::StartStreaming() {
    FilterLockHold hold(filterLock);
    sizeWorkBuffers();
    if (host) host->resume();
    // Every run replays the schedule from its start.
    automationList.restart();
    countedTime.restart();
    return S_OK;
}

HRESULT AdapterFilter::StopStreaming() {
    FilterLockHold hold(filterLock);
    playRelease();
    if (host) host->suspend();
    // Pending MIDI is discarded with the run.
    instrument.streamStopped();
    return S_OK;
}

void AdapterFilter::playRelease() {
    if (!host || host->hasCrashed()) return;
    // Silent buffers of the plug-in's current block size, so that it is not
    // reset for them; what the plug-in plays into them goes nowhere.
    const bool doubles = conversion.inDoubles();
    const int32_t capacity = doubles ? workBufferCapacity / 2 : workBufferCapacity;
    int32_t frames = host->currentBlockSize();
    if (frames <= 0 || frames > capacity) frames = capacity;
    const int32_t given = conversion.plan().givenChannels;
    while (instrument.collectRelease()) {
        for (int32_t i = 0; i < given; ++i)
            std::memset(channelList[i], 0, sizeof(float) * static_cast<size_t>(workBufferCapacity));
        if (doubles)
            host->processDoubleChannels(doubleChannelList, given, frames, instrument.eventList());
        else
            host->processChannels(channelList, given, frames, instrument.eventList());
    }
}

}  // namespace ambrelink
