#include "wave_media_type.h"

#include <cstring>

namespace ambrelink_host {

namespace {

// WAVEFORMATEXTENSIBLE as the platform documents it: the 18-byte
// WAVEFORMATEX with cbSize 22, then the valid bits per sample (16-bit), the
// channel mask (32-bit) and the subtype GUID, 40 bytes in all.
constexpr WORD extensibleTag = 0xFFFE;
constexpr WORD extensibleExtraBytes = 22;
constexpr size_t extensibleBytes = 40;

}  // namespace

void makeWaveMediaType(const AudioFormat& format, CMediaType& type) {
    const WORD tag = format.floatingPoint ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.extensible ? extensibleTag : tag;
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
    wave.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
    wave.nBlockAlign = static_cast<WORD>(format.bytesPerFrame());
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    wave.cbSize = format.extensible ? extensibleExtraBytes : 0;

    BYTE block[extensibleBytes] = {};
    std::memcpy(block, &wave, sizeof wave);
    if (format.extensible) {
        const WORD validBits = static_cast<WORD>(format.validBits ? format.validBits : format.bitsPerSample);
        const DWORD mask = format.channelMask;
        const GUID subtype = {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
        std::memcpy(block + 18, &validBits, sizeof validBits);
        std::memcpy(block + 20, &mask, sizeof mask);
        std::memcpy(block + 24, &subtype, sizeof subtype);
    }

    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(format.floatingPoint ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(block, format.extensible ? static_cast<ULONG>(extensibleBytes) : static_cast<ULONG>(sizeof wave));
    type.SetSampleSize(wave.nBlockAlign);
    type.SetTemporalCompression(FALSE);
}

}  // namespace ambrelink_host
