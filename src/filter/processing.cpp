// The audio path: every buffer the input pin receives is split into the
// plug-in's two single-precision channels, run through the plug-in in the
// work buffers, and written back into the same buffer, which the base then
// delivers downstream. Streaming start and stop switch the plug-in on and off.
//
// Nothing here allocates, and each direction is one pass over the data
// (sample_conversion.h has the conversions). The work buffers are sized when
// streaming starts, from the connection's allocators, so that every sample
// is one plug-in call and the plug-in's block size changes only where the
// samples' length does. A sample larger than its allocator promised goes
// through in equal pieces. Once the plug-in has crashed, the buffers are
// left as a switched-off plug-in leaves them: an effect's unchanged, an
// instrument's silent.
#include "filter/adapter_filter.h"

#include "filter/sample_conversion.h"
#include "synth/midi_block.h"
#include "synth/midi_event_translator.h"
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

    // Only the float path carries MIDI: 16-bit buffers hand the plug-in an
    // empty event list.
    eventBlock->numEvents = 0;

    const bool stereo = waveFormat.nChannels == 2;
    if (waveFormat.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        // Scheduled parameter changes due before this buffer's end
        // (automation.cpp); 16-bit buffers skip them.
        runAutomationStep(stereo ? length / 8 : length / 4, sample);
        if (stereo)
            transformInPieces(data, length / 8, 8, floatStereoToChannels, channelsToFloatStereo, true);
        else
            transformInPieces(data, length / 4, 4, floatMonoToChannels, channelsToFloatMono, true);
    } else {
        if (stereo)
            transformInPieces(data, length / 4, 4, pcmStereoToChannels, channelsToPcmStereo, false);
        else
            transformInPieces(data, length / 2, 2, pcmMonoToChannels, channelsToPcmMono, false);
    }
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

// Bytes per frame of the formats the filter accepts.
LONG frameBytesOf(const WAVEFORMATEX& format) {
    const LONG sampleBytes = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : 2;
    return sampleBytes * (format.nChannels == 2 ? 2 : 1);
}

// The buffer size of the allocator, or 0 when there is none.
LONG bufferBytesOf(IMemAllocator* allocator) {
    ALLOCATOR_PROPERTIES properties = {};
    if (!allocator || FAILED(allocator->GetProperties(&properties))) return 0;
    return properties.cbBuffer > 0 ? properties.cbBuffer : 0;
}

}  // namespace

void AdapterFilter::transformInPieces(BYTE* data, LONG frames, size_t frameBytes, SplitFrames split,
                                      MergeFrames merge, bool withMidi) {
    const LONG piece = frames <= workBufferCapacity ? frames : pieceLength(frames, workBufferCapacity);
    LONG midiDone = 0;  // frames whose MIDI block has run
    for (LONG done = 0; done < frames;) {
        BYTE* const at = data + static_cast<size_t>(done) * frameBytes;
        if (host && host->hasCrashed()) {
            // Also the piece the plug-in faulted in: what it left in the
            // work buffers is not used. The events due are taken all the
            // same, so that they do not pile up.
            if (withMidi && midiDone < frames) runMidiBlock(*this, static_cast<int32_t>(frames - midiDone));
            leaveAsSwitchedOff(at, static_cast<size_t>(frames - done) * frameBytes);
            return;
        }
        const int32_t count = static_cast<int32_t>(std::min<LONG>(frames - done, piece));
        // Each piece gets the events that fall inside it, at offsets from its start.
        if (withMidi) runMidiBlock(*this, count);
        midiDone = done + count;
        split(at, leftBuffer, rightBuffer, count);
        if (host) host->processBlock(channelList, channelList, count, eventBlock);
        if (host && host->hasCrashed()) continue;
        merge(at, leftBuffer, rightBuffer, count);
        done += count;
    }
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
    const LONG frames = bufferBytes / frameBytesOf(waveFormat);
    if (frames <= workBufferCapacity) return;

    float* left = new (std::nothrow) float[static_cast<size_t>(frames)]();
    float* right = new (std::nothrow) float[static_cast<size_t>(frames)]();
    if (!left || !right) {
        // The buffers we have still work: longer samples go through in pieces.
        delete[] left;
        delete[] right;
        return;
    }
    delete[] leftBuffer;
    delete[] rightBuffer;
    leftBuffer = channelList[0] = left;
    rightBuffer = channelList[1] = right;
    workBufferCapacity = static_cast<int32_t>(frames);
}

HRESULT AdapterFilter::StartStreaming() {
    FilterLockHold hold(filterLock);
    sizeWorkBuffers();
    if (host) host->resume();
    elapsedReferenceTime = 0;
    automationCursor = 0;  // every run replays the schedule from its start
    return S_OK;
}

HRESULT AdapterFilter::StopStreaming() {
    FilterLockHold hold(filterLock);
    if (host) host->suspend();
    // Pending MIDI is discarded with the run.
    if (translator) translator->reset();
    return S_OK;
}

}  // namespace ambrelink
