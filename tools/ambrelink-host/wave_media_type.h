// The DirectShow media type that describes a WAV file's samples to the
// adapter: MEDIATYPE_Audio with a WAVEFORMATEX format block, or a
// WAVEFORMATEXTENSIBLE one for an extensible format.
#pragma once

#include "dshow/streams.h"

#include "audio_file.h"

namespace ambrelink_host {

// Fills `type` for the samples of `format` (not SampleEncoding::Other).
void makeWaveMediaType(const AudioFormat& format, CMediaType& type);

}  // namespace ambrelink_host
