// The audio path: every buffer the input pin receives is split into the
// plug-in's two single-precision channels, run through the plug-in in the
// work buffers, and written back into the same buffer, which the base then
// delivers downstream. Streaming start and stop switch the plug-in on and off.
//
// Nothing here allocates, and each direction is one pass over the data.
// Buffers longer than the work buffers go through the plug-in in pieces of
// at most workBufferFrames frames. Samples are read and written with memcpy
// because a sample's buffer need not be aligned for floats.
#include "filter/adapter_filter.h"

#include "vsthost/vst_host.h"

#include <algorithm>
#include <cstring>

namespace ambrelink {

namespace {

// Copies a 32-bit sample without going through a floating-point register,
// so that every bit pattern (a signalling NaN too) survives unchanged.
inline void copySample32(void* to, const void* from) { std::memcpy(to, from, sizeof(float)); }

inline void storeFloat(BYTE* at, float value) { std::memcpy(at, &value, sizeof value); }

inline int16_t loadPcm(const BYTE* at) {
    int16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void storePcm(BYTE* at, int16_t value) { std::memcpy(at, &value, sizeof value); }

// A 16-bit sample as single precision: the sample divided by 32768. The
// product with 2^-15 is exact, so it equals the division done in double.
inline float pcmToFloat(int16_t sample) { return static_cast<float>(sample) * (1.0f / 32768.0f); }

// Truncates toward zero into the 16-bit range, saturating at -32768 and
// 32767 instead of wrapping; a NaN from the plug-in becomes silence.
inline int16_t truncateToPcm(float scaled) {
    float value = scaled == scaled ? scaled : 0.0f;
    value = value < 32767.0f ? value : 32767.0f;
    value = value > -32768.0f ? value : -32768.0f;
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

inline int16_t truncateToPcm(double scaled) {
    double value = scaled == scaled ? scaled : 0.0;
    value = value < 32767.0 ? value : 32767.0;
    value = value > -32768.0 ? value : -32768.0;
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

}  // namespace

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
            transformFloatStereo(data, length / 8);
        else
            transformFloatMono(data, length / 4);
    } else {
        if (stereo)
            transformPcmStereo(data, length / 4);
        else
            transformPcmMono(data, length / 2);
    }
    return S_OK;
}

void AdapterFilter::processWorkBuffers(int32_t frames) {
    if (host) host->processBlock(channelList, channelList, frames, eventBlock);
}

void AdapterFilter::transformFloatStereo(BYTE* data, LONG frames) {
    float* const left = leftBuffer;
    float* const right = rightBuffer;
    for (LONG done = 0; done < frames;) {
        const int32_t piece = static_cast<int32_t>(std::min<LONG>(frames - done, workBufferFrames));
        BYTE* const frame = data + static_cast<size_t>(done) * 8;
        for (int32_t i = 0; i < piece; ++i) {
            copySample32(&left[i], frame + 8 * static_cast<size_t>(i));
            copySample32(&right[i], frame + 8 * static_cast<size_t>(i) + 4);
        }
        processWorkBuffers(piece);
        for (int32_t i = 0; i < piece; ++i) {
            copySample32(frame + 8 * static_cast<size_t>(i), &left[i]);
            copySample32(frame + 8 * static_cast<size_t>(i) + 4, &right[i]);
        }
        done += piece;
    }
}

void AdapterFilter::transformFloatMono(BYTE* data, LONG frames) {
    float* const left = leftBuffer;
    float* const right = rightBuffer;
    for (LONG done = 0; done < frames;) {
        const int32_t piece = static_cast<int32_t>(std::min<LONG>(frames - done, workBufferFrames));
        BYTE* const frame = data + static_cast<size_t>(done) * 4;
        for (int32_t i = 0; i < piece; ++i) {
            copySample32(&left[i], frame + 4 * static_cast<size_t>(i));
            copySample32(&right[i], frame + 4 * static_cast<size_t>(i));
        }
        processWorkBuffers(piece);
        // The mean of the two channels, in double, rounded once.
        for (int32_t i = 0; i < piece; ++i) {
            const double mean = (static_cast<double>(left[i]) + static_cast<double>(right[i])) * 0.5;
            storeFloat(frame + 4 * static_cast<size_t>(i), static_cast<float>(mean));
        }
        done += piece;
    }
}

void AdapterFilter::transformPcmStereo(BYTE* data, LONG frames) {
    float* const left = leftBuffer;
    float* const right = rightBuffer;
    for (LONG done = 0; done < frames;) {
        const int32_t piece = static_cast<int32_t>(std::min<LONG>(frames - done, workBufferFrames));
        BYTE* const frame = data + static_cast<size_t>(done) * 4;
        for (int32_t i = 0; i < piece; ++i) {
            left[i] = pcmToFloat(loadPcm(frame + 4 * static_cast<size_t>(i)));
            right[i] = pcmToFloat(loadPcm(frame + 4 * static_cast<size_t>(i) + 2));
        }
        processWorkBuffers(piece);
        // Scaling by 2^15 is exact in single precision, so the product
        // equals the one formed in double.
        for (int32_t i = 0; i < piece; ++i) {
            storePcm(frame + 4 * static_cast<size_t>(i), truncateToPcm(left[i] * 32768.0f));
            storePcm(frame + 4 * static_cast<size_t>(i) + 2, truncateToPcm(right[i] * 32768.0f));
        }
        done += piece;
    }
}

void AdapterFilter::transformPcmMono(BYTE* data, LONG frames) {
    float* const left = leftBuffer;
    float* const right = rightBuffer;
    for (LONG done = 0; done < frames;) {
        const int32_t piece = static_cast<int32_t>(std::min<LONG>(frames - done, workBufferFrames));
        BYTE* const frame = data + static_cast<size_t>(done) * 2;
        for (int32_t i = 0; i < piece; ++i) left[i] = right[i] = pcmToFloat(loadPcm(frame + 2 * static_cast<size_t>(i)));
        processWorkBuffers(piece);
        // The mean in two truncating steps: half the left channel is stored,
        // then half the right is added to that stored 16-bit value (in
        // double). Odd values therefore come back one step toward zero.
        for (int32_t i = 0; i < piece; ++i) {
            const int16_t half = truncateToPcm(left[i] * 16384.0f);
            const double sum = static_cast<double>(half) + static_cast<double>(right[i]) * 16384.0;
            storePcm(frame + 2 * static_cast<size_t>(i), truncateToPcm(sum));
        }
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
