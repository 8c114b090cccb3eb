#include "audio_file.h"

namespace ambrelink_host {

std::string describeFormat(const AudioFormat& format) {
    std::string text = std::to_string(format.bitsPerSample) + "-bit " + (format.floatingPoint ? "float" : "PCM");
    text += ", " + std::to_string(format.channels) + (format.channels == 1 ? " channel" : " channels");
    text += ", " + std::to_string(format.sampleRate) + " Hz";
    return text;
}

}  // namespace ambrelink_host
