// WAV files made and read byte by byte, independently of the program's own
// audio-file code, so the tests can tell what the program really wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools_test {

struct WavLayout {
    uint16_t formatTag = 1;  // 1 PCM, 3 IEEE float
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    bool extensible = false;       // WAVE_FORMAT_EXTENSIBLE "fmt " chunk
    uint16_t validBits = 0;        // its valid bits per sample; 0: bitsPerSample
    uint32_t channelMask = 0;      // its speaker positions
    bool chunkBeforeData = false;  // an odd-sized "LIST" chunk between "fmt " and "data"
    uint32_t formatPadding = 0;    // bytes of 0xA5 that lengthen the "fmt " chunk past its format
};

std::vector<uint8_t> makeWav(const WavLayout& layout, const std::vector<uint8_t>& data);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

struct WavContents {
    bool valid = false;
    uint16_t formatTag = 0;  // the sub-format's tag for extensible files
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    bool extensible = false;
    uint16_t validBits = 0;     // extensible files only
    uint32_t channelMask = 0;   // extensible files only
    std::vector<uint8_t> data;  // the "data" chunk's bytes
};

WavContents readWav(const std::string& path);

// Interleaved samples as little-endian bytes, and back.
std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples);
std::vector<int16_t> pcm16Samples(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> floatBytes(const std::vector<float>& samples);
std::vector<float> floatSamples(const std::vector<uint8_t>& bytes);

// Repeatable test signals: full-scale extremes first, then pseudo-random
// values over the whole range.
std::vector<int16_t> pcm16Signal(size_t count);
std::vector<float> floatSignal(size_t count);
// Bytes of every pattern: samples of any size and value.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

}  // namespace tools_test
