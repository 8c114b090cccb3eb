// The audio path: every buffer the input pin receives is split into the
// plug-in's two single-precision channels, run through the plug-in in the
// work buffers, and written back into the same buffer, which the base then
// delivers downstream. Streaming start and stop switch the plug-in on and off.
//
// Nothing here allocates, and each direction is one pass over the data
// (sample_conversion.h has the conversions). Buffers longer than the work
// buffers go through the plug-in in pieces of at most workBufferFrames
// frames.
#include "filter/adapter_filter.h"

#include "filter/sample_conversion.h"
#include "vsthost/vst_host.h"

#include <algorithm>
#include <cstddef>

namespace ambrelink {

HRESULT AdapterFilter::Transform(IMediaSample* sample) {
    FilterLockHold hold(filterLock);

    BYTE* data = nullptr;
    if (!sample || FAILED(sample->GetPointer(&data)) || !data) return S_OK;
    const LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;

    // The MIDI block and the automation step of the float path come with
    // their own changes; until then every buffer carries an empty event list.
    eventBlock->numEvents = 0;

    const bool stereo = waveFormat.nChannels == 2;
    if (waveFormat.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (stereo)
            transformInPieces(data, length / 8, 8, floatStereoToChannels, channelsToFloatStereo);
        else
            transformInPieces(data, length / 4, 4, floatMonoToChannels, channelsToFloatMono);
    } else {
        if (stereo)
            transformInPieces(data, length / 4, 4, pcmStereoToChannels, channelsToPcmStereo);
        else
            transformInPieces(data, length / 2, 2, pcmMonoToChannels, channelsToPcmMono);
    }
    return S_OK;
}

void AdapterFilter::transformInPieces(BYTE* data, LONG frames, size_t frameBytes, SplitFrames split,
                                      MergeFrames merge) {
    for (LONG done = 0; done < frames;) {
        const int32_t piece = static_cast<int32_t>(std::min<LONG>(frames - done, workBufferFrames));
        BYTE* const at = data + static_cast<size_t>(done) * frameBytes;
        split(at, leftBuffer, rightBuffer, piece);
        if (host) host->processBlock(channelList, channelList, piece, eventBlock);
        merge(at, leftBuffer, rightBuffer, piece);
        done += piece;
    }
}

HRESULT AdapterFilter::StartStreaming() {
    FilterLockHold hold(filterLock);
    if (host) host->resume();
    elapsedReferenceTime = 0;
    return S_OK;
}

HRESULT AdapterFilter::StopStreaming() {
    FilterLockHold hold(filterLock);
    if (host) host->suspend();
    return S_OK;
}

}  // namespace ambrelink
