// Chooses the form of the channel conversions, as sample_conversion.cpp
// chooses that of the two-channel ones: the widest the processor has.
#include "filter/channel_conversion_forms.h"
#include "filter/sample_conversion.h"

namespace ambrelink {

const ChannelConversions& plainChannelConversions() { return channel_forms::plain; }

const ChannelConversions* sse2ChannelConversions() {
    return sse2Conversions() ? &channel_forms::sse2 : nullptr;
}

const ChannelConversions* avxChannelConversions() {
    return avxConversions() ? &channel_forms::avx : nullptr;
}

const ChannelConversions& activeChannelConversions() {
    static const ChannelConversions& active = avxChannelConversions()   ? *avxChannelConversions()
                                              : sse2ChannelConversions() ? *sse2ChannelConversions()
                                                                         : plainChannelConversions();
    return active;
}

}  // namespace ambrelink
