// Conversions between the host's interleaved samples and the plug-in's two
// single-precision channels, one pass each way. The host buffer is taken as
// bytes: a sample's buffer need not be aligned for its sample type.
//
// Into the plug-in: 32-bit floats are copied bit for bit; a 16-bit sample
// becomes the sample divided by 32768. A mono sample goes to both channels.
// Back to the host: float stereo is copied bit for bit; float mono is the
// mean of the two channels, formed in double and rounded once; 16-bit
// stereo is each channel times 32768, truncated toward zero; 16-bit mono is
// formed in two truncating steps, half the left channel, then that 16-bit
// value plus half the right channel (in double). Every 16-bit result
// saturates at -32768 and 32767 instead of wrapping, and a NaN from the
// plug-in becomes 0.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ambrelink {

void floatStereoToChannels(const BYTE* frames, float* left, float* right, int32_t count);
void channelsToFloatStereo(BYTE* frames, const float* left, const float* right, int32_t count);
void floatMonoToChannels(const BYTE* frames, float* left, float* right, int32_t count);
void channelsToFloatMono(BYTE* frames, const float* left, const float* right, int32_t count);

void pcmStereoToChannels(const BYTE* frames, float* left, float* right, int32_t count);
void channelsToPcmStereo(BYTE* frames, const float* left, const float* right, int32_t count);
void pcmMonoToChannels(const BYTE* frames, float* left, float* right, int32_t count);
void channelsToPcmMono(BYTE* frames, const float* left, const float* right, int32_t count);

}  // namespace ambrelink
