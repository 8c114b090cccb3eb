#include "audio_file.h"

namespace ambrelink_host {

SampleEncoding encodingOf(bool floatingPoint, int bitsPerSample) {
    if (floatingPoint) return bitsPerSample == 32 ? SampleEncoding::Float32
                              : bitsPerSample == 64 ? SampleEncoding::Float64
                                                    : SampleEncoding::Other;
    switch (bitsPerSample) {
    case 16: return SampleEncoding::Pcm16;
    case 24: return SampleEncoding::Pcm24;
    case 32: return SampleEncoding::Pcm32;
    default: return SampleEncoding::Other;
    }
}

bool takeValidBits(AudioFormat& format, int validBits) {
    if (validBits > format.bitsPerSample) return false;
    format.validBits = validBits == format.bitsPerSample ? 0 : validBits;
    // Of fewer valid bits only 24 in 32 is kept as such; the stream calls
    // nothing else valid.
    if (format.validBits && !(format.encoding == SampleEncoding::Pcm32 && format.validBits == 24))
        format.encoding = SampleEncoding::Other;
    return true;
}

uint32_t defaultChannelMask(int channels) {
    // Front left 0x1, front right 0x2, centre 0x4, LFE 0x8, back left and
    // right 0x10 and 0x20, back centre 0x100, side left and right 0x200 and 0x400.
    static const uint32_t masks[] = {0, 0x4, 0x3, 0xB, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    return channels >= 0 && channels <= 8 ? masks[channels] : 0;
}

std::string describeFormat(const AudioFormat& format) {
    std::string text = std::to_string(format.bitsPerSample) + "-bit " + (format.floatingPoint ? "float" : "PCM");
    if (format.validBits && format.validBits != format.bitsPerSample)
        text += " (" + std::to_string(format.validBits) + " valid bits)";
    text += ", " + std::to_string(format.channels) + (format.channels == 1 ? " channel" : " channels");
    text += ", " + std::to_string(format.sampleRate) + " Hz";
    return text;
}

int64_t largestFrameCount(const AudioFormat& format) {
    constexpr int64_t largestRiffSize = 0xFFFFFFFFll;
    constexpr int64_t headerRoom = 4096;  // every chunk but the samples, with room to spare
    // 16-bit stereo gives 4294963199 / 4 = 1073740799 frames. A format without a frame size gives
    // 0 rather than a division by zero.
    return format.bytesPerFrame() > 0 ? (largestRiffSize - headerRoom) / format.bytesPerFrame() : 0;
}

}  // namespace ambrelink_host
