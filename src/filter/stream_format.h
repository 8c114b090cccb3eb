// The wave formats the filter takes, parsed once into what the audio path
// needs: the sample type, the channel count and mask, the rate. A format is
// a plain WAVEFORMATEX with the PCM or IEEE float tag, or a
// WAVEFORMATEXTENSIBLE whose subtype is PCM or IEEE float; the whole block,
// the extensible part included, is kept as it came.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>

#include "filter/channel_conversion.h"

#include <cstdint>

namespace ambrelink {

inline constexpr WORD waveFormatExtensibleTag = 0xFFFE;

// A wave format block as kept by the filter: the fixed 18 bytes, then the
// 22 bytes an extensible format adds (all zero for a plain one).
#pragma pack(push, 1)
struct StoredWaveFormat : WAVEFORMATEX {
    WORD validBitsPerSample;
    DWORD channelMask;
    GUID subFormat;
};
#pragma pack(pop)
static_assert(sizeof(StoredWaveFormat) == 40, "a wave format is kept whole: its 40 extensible bytes");

struct StreamFormat {
    SampleType sample = SampleType::pcm16;
    WORD formatTag = WAVE_FORMAT_PCM;  // as given: PCM, IEEE float or extensible
    WORD channels = 1;
    DWORD sampleRate = 0;
    DWORD channelMask = 0;  // the extensible format's speaker mask; 0 for a plain one

    int32_t frameBytes() const { return sampleBytes(sample) * channels; }
    // A plain 16-bit mono format, whose way back from the plug-in's two
    // channels keeps its own two truncating steps.
    bool plainPcmMono() const { return formatTag == WAVE_FORMAT_PCM && sample == SampleType::pcm16 && channels == 1; }
};

// Why a format block is refused, for the tests and for a clear word to a
// host; `none` when it is accepted.
enum class FormatRefusal {
    none,
    tooShort,          // fewer than the fixed 18 bytes, or an extensible one cut short
    tag,               // neither PCM, IEEE float nor extensible (8-bit, a-law, mu-law, compressed)
    subtype,           // an extensible format of another subtype
    bits,              // a bit depth or valid-bit count the type does not have
    channels,          // no channels, or more than the conversions take
};

// Reads the format block (of `length` bytes; it may be unaligned) into
// `format`; refuses what the filter cannot process.
FormatRefusal parseStreamFormat(const BYTE* block, ULONG length, StreamFormat& format);

// The block as kept: its first 40 bytes (fewer when it is shorter; the rest
// zero).
StoredWaveFormat storedWaveFormatOf(const BYTE* block, ULONG length);

}  // namespace ambrelink
