// Parsing a wave format block into the stream format the audio path uses.
#include "filter/stream_format.h"

#include <cstring>

namespace ambrelink {

namespace {

constexpr ULONG fixedFormatBytes = 18;
constexpr ULONG extensibleFormatBytes = 40;
constexpr WORD extensibleExtraBytes = 22;

// The extensible subtypes are the wave format tags in the first field of a
// GUID whose remaining fields are fixed: {0000xxxx-0000-0010-8000-00AA00389B71}.
constexpr GUID waveSubtypeBase = {0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

bool isWaveSubtype(GUID subtype, WORD tag) {
    GUID expected = waveSubtypeBase;
    expected.Data1 = tag;
    return std::memcmp(&subtype, &expected, sizeof expected) == 0;
}

// The sample type of a PCM or float format of these container and valid
// bits, or false.
bool sampleTypeOf(bool floating, WORD bits, WORD validBits, SampleType& type) {
    if (floating) {
        if (validBits != bits) return false;
        if (bits == 32) type = SampleType::float32;
        else if (bits == 64) type = SampleType::float64;
        else return false;
        return true;
    }
    if (bits == 16 && validBits == 16) type = SampleType::pcm16;
    else if (bits == 24 && validBits == 24) type = SampleType::pcm24;
    else if (bits == 32 && validBits == 32) type = SampleType::pcm32;
    else if (bits == 32 && validBits == 24) type = SampleType::pcm24in32;
    else return false;
    return true;
}

}  // namespace

StoredWaveFormat storedWaveFormatOf(const BYTE* block, ULONG length) {
    StoredWaveFormat stored{};
    if (block) std::memcpy(&stored, block, length < sizeof stored ? length : sizeof stored);
    return stored;
}

FormatRefusal parseStreamFormat(const BYTE* block, ULONG length, StreamFormat& format) {
    if (!block || length < fixedFormatBytes) return FormatRefusal::tooShort;
    const StoredWaveFormat wave = storedWaveFormatOf(block, length);

    bool floating = false;
    WORD validBits = wave.wBitsPerSample;
    DWORD mask = 0;
    if (wave.wFormatTag == WAVE_FORMAT_PCM || wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        floating = wave.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    } else if (wave.wFormatTag == waveFormatExtensibleTag) {
        if (length < extensibleFormatBytes || wave.cbSize < extensibleExtraBytes) return FormatRefusal::tooShort;
        if (isWaveSubtype(wave.subFormat, WAVE_FORMAT_IEEE_FLOAT)) floating = true;
        else if (!isWaveSubtype(wave.subFormat, WAVE_FORMAT_PCM)) return FormatRefusal::subtype;
        validBits = wave.validBitsPerSample;
        mask = wave.channelMask;
    } else {
        return FormatRefusal::tag;
    }

    SampleType type = SampleType::pcm16;
    if (!sampleTypeOf(floating, wave.wBitsPerSample, validBits, type)) return FormatRefusal::bits;
    if (wave.nChannels == 0 || wave.nChannels > maxStreamChannels) return FormatRefusal::channels;

    format.sample = type;
    format.formatTag = wave.wFormatTag;
    format.channels = wave.nChannels;
    format.sampleRate = wave.nSamplesPerSec;
    format.channelMask = mask;
    return FormatRefusal::none;
}

}  // namespace ambrelink
