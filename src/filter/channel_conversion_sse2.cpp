// The SSE2 form of the channel conversions (channel_conversion_kernels.h).
// On 32-bit x86 this file alone is compiled for SSE2; nothing here runs
// unless the processor has it (channel_conversion.cpp asks).
#include "filter/channel_conversion_kernels.h"

namespace ambrelink::channel_forms {

const ChannelConversions sse2 = vectorConversions("sse2");

}  // namespace ambrelink::channel_forms
