/*
 * Describes a format in words and works out how many frames fit in one WAV file.
 */
#include "audio_file.h"

namespace ambrelink_host {

std::string describeFormat(const AudioFormat& format) {
    std::string text = std::to_string(format.bitsPerSample) + "-bit " + (format.floatingPoint ? "float" : "PCM");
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
