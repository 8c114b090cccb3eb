// The DirectShow media type that describes a WAV file's samples to the
// adapter: MEDIATYPE_Audio with a WAVEFORMATEX format block.
#pragma once

#include "dshow/streams.h"

#include "audio_file.h"

namespace ambrelink_host {

// Fills `type` for 16-bit PCM or 32-bit float samples of `format`.
void makeWaveMediaType(const AudioFormat& format, CMediaType& type);

}  // namespace ambrelink_host
