#include "wav_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tools_test {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

}  // namespace

std::vector<uint8_t> makeWav(const WavLayout& layout, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> format;
    format.reserve(40);
    uint16_t blockAlign = static_cast<uint16_t>(layout.channels * (layout.bitsPerSample / 8));
    put16(format, layout.extensible ? 0xFFFE : layout.formatTag);
    put16(format, layout.channels);
    put32(format, layout.sampleRate);
    put32(format, layout.sampleRate * blockAlign);
    put16(format, blockAlign);
    put16(format, layout.bitsPerSample);
    if (layout.extensible) {
        put16(format, 22);
        put16(format, layout.validBits ? layout.validBits : layout.bitsPerSample);
        put32(format, layout.channelMask);
        // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: the tag, then a fixed tail.
        static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        put16(format, layout.formatTag);
        format.insert(format.end(), tail, tail + 14);
    }
    format.insert(format.end(), layout.formatPadding, 0xA5);
    std::vector<uint8_t> body;
    body.reserve(72 + format.size() + data.size());
    putTag(body, "RIFF");
    put32(body, 0);  // the size, filled in at the end
    putTag(body, "WAVE");
    putTag(body, "fmt ");
    put32(body, static_cast<uint32_t>(format.size()));
    body.insert(body.end(), format.begin(), format.end());
    if (format.size() % 2) body.push_back(0);
    if (layout.chunkBeforeData) {
        putTag(body, "LIST");
        put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});  // three bytes and the pad byte
    }
    putTag(body, "data");
    put32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (data.size() % 2) body.push_back(0);

    uint32_t riffSize = static_cast<uint32_t>(body.size() - 8);
    for (int i = 0; i < 4; ++i) body[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
    return body;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

WavContents readWav(const std::string& path) {
    WavContents contents;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(&file[8], "WAVE", 4) != 0)
        return contents;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = get32(&file[at + 4]);
        const uint8_t* chunk = &file[at + 8];
        size_t available = file.size() - (at + 8);
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 16 && size <= available) {
            contents.formatTag = get16(chunk);
            contents.channels = get16(chunk + 2);
            contents.sampleRate = get32(chunk + 4);
            contents.bitsPerSample = get16(chunk + 14);
            if (contents.formatTag == 0xFFFE && size >= 40) {
                contents.extensible = true;
                contents.validBits = get16(chunk + 18);
                contents.channelMask = get32(chunk + 20);
                contents.formatTag = get16(chunk + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
            size_t bytes = std::min<size_t>(size, available);
            contents.data.assign(chunk, chunk + bytes);
            contents.valid = haveFormat;
            return contents;
        }
        at += 8 + size + (size % 2);
    }
    return contents;
}

std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) put16(bytes, static_cast<uint16_t>(s));
    return bytes;
}

std::vector<int16_t> pcm16Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(get16(&bytes[i])));
    return samples;
}

std::vector<uint8_t> floatBytes(const std::vector<float>& samples) {
    std::vector<uint8_t> bytes;
    for (float s : samples) {
        uint32_t bits;
        std::memcpy(&bits, &s, 4);
        put32(bytes, bits);
    }
    return bytes;
}

std::vector<float> floatSamples(const std::vector<uint8_t>& bytes) {
    std::vector<float> samples;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        uint32_t bits = get32(&bytes[i]);
        float s;
        std::memcpy(&s, &bits, 4);
        samples.push_back(s);
    }
    return samples;
}

std::vector<int16_t> pcm16Signal(size_t count) {
    std::vector<int16_t> samples;
    const int16_t extremes[] = {-32768, 32767, 0, 1, -1, 3, -3};
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i)
        samples.push_back(i < 7 ? extremes[i] : static_cast<int16_t>(nextRandom(state) >> 16));
    return samples;
}

std::vector<float> floatSignal(size_t count) {
    std::vector<float> samples;
    const float extremes[] = {-1.0f, 1.0f, 0.0f, 1e-30f, -0.5f};
    uint32_t state = 54321;
    for (size_t i = 0; i < count; ++i)
        samples.push_back(i < 5 ? extremes[i]
                                : static_cast<float>(static_cast<int32_t>(nextRandom(state)) / 2147483648.0));
    return samples;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(nextRandom(state) >> 24);
    return bytes;
}

}  // namespace tools_test
