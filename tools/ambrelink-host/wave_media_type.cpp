#include "wave_media_type.h"

namespace ambrelink_host {

void makeWaveMediaType(const AudioFormat& format, CMediaType& type) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.encoding == SampleEncoding::Float32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(format.channels);
    wave.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
    wave.wBitsPerSample = static_cast<WORD>(format.bitsPerSample);
    wave.nBlockAlign = static_cast<WORD>(format.bytesPerFrame());
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    wave.cbSize = 0;

    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(format.encoding == SampleEncoding::Float32 ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof wave);
    type.SetSampleSize(wave.nBlockAlign);
    type.SetTemporalCompression(FALSE);
}

}  // namespace ambrelink_host
