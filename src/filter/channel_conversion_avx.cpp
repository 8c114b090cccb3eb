// The AVX form of the channel conversions: the vector steps of
// channel_conversion_kernels.h compiled for AVX, which gives them
// three-operand instructions and the byte shuffles that pack and unpack
// 24-bit samples in one step each. This file alone is compiled for AVX;
// nothing here runs unless the processor and the system have it
// (channel_conversion.cpp asks).
#include "filter/channel_conversion_kernels.h"

namespace ambrelink::channel_forms {

const ChannelConversions avx = vectorConversions("avx");

}  // namespace ambrelink::channel_forms
