// WAV files through our own small RIFF WAVE reader and writer (the Windows
// build). Reads PCM and IEEE float "fmt " chunks, plain or extensible (with
// its valid bits and channel mask), and the "data" chunk; skips every other
// chunk. Writes the same, extensible when the format is. All fields are
// little-endian.
#include "audio_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ambrelink_host {
namespace {

constexpr uint16_t formatTagPcm = 1;
constexpr uint16_t formatTagFloat = 3;
constexpr uint16_t formatTagExtensible = 0xFFFE;

uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The most of a "fmt " chunk that is read: WAVEFORMATEXTENSIBLE's 40 bytes.
constexpr uint32_t formatBytesRead = 40;

// File positions are 64-bit: a WAV file may hold up to 4 GiB of samples.
bool seekTo(std::FILE* file, int64_t offset, int origin) { return _fseeki64(file, offset, origin) == 0; }
int64_t positionOf(std::FILE* file) { return _ftelli64(file); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

class RiffReader final : public AudioReader {
public:
    RiffReader(FilePtr file, const AudioFormat& format, const DataChunkExtent& extent)
        : file(std::move(file)), fileFormat(format), extent(extent),
          frames(format.bytesPerFrame() > 0 ? extent.presentBytes / format.bytesPerFrame() : 0) {}

    const AudioFormat& format() const override { return fileFormat; }
    int64_t frameCount() const override { return frames; }
    DataChunkExtent dataExtent() const override { return extent; }

    int64_t read(void* interleaved, int64_t wanted) override {
        if (fileFormat.encoding == SampleEncoding::Other) return -1;
        int64_t count = std::min(wanted, frames - position);
        if (count <= 0) return 0;
        size_t frameBytes = static_cast<size_t>(fileFormat.bytesPerFrame());
        size_t got = std::fread(interleaved, frameBytes, static_cast<size_t>(count), file.get());
        position += static_cast<int64_t>(got);
        if (got < static_cast<size_t>(count) && std::ferror(file.get())) return -1;
        return static_cast<int64_t>(got);
    }

private:
    FilePtr file;
    AudioFormat fileFormat;
    DataChunkExtent extent;
    int64_t frames;
    int64_t position = 0;
};

// Fills `format` from a "fmt " chunk; false if the chunk is malformed.
bool parseFormatChunk(const std::vector<uint8_t>& chunk, AudioFormat& format) {
    if (chunk.size() < 16) return false;
    uint16_t tag = readLe16(&chunk[0]);
    format.channels = readLe16(&chunk[2]);
    format.sampleRate = static_cast<int>(readLe32(&chunk[4]));
    uint16_t blockAlign = readLe16(&chunk[12]);
    format.bitsPerSample = readLe16(&chunk[14]);
    uint16_t validBits = format.bitsPerSample;
    if (tag == formatTagExtensible) {
        // WAVEFORMATEXTENSIBLE: cbSize 22, then valid bits, channel mask and
        // the sub-format GUID, whose first two bytes are the actual tag.
        if (chunk.size() < 40) return false;
        format.extensible = true;
        validBits = readLe16(&chunk[18]);
        format.channelMask = readLe32(&chunk[20]);
        tag = readLe16(&chunk[24]);
    }
    if (format.channels == 0 || format.sampleRate <= 0 || format.bitsPerSample % 8 != 0 ||
        blockAlign != format.channels * (format.bitsPerSample / 8))
        return false;
    format.floatingPoint = tag == formatTagFloat;
    if (tag != formatTagPcm && tag != formatTagFloat) {
        format.bitsPerSample = 0;  // not PCM at all
        return true;
    }
    format.encoding = encodingOf(format.floatingPoint, format.bitsPerSample);
    return takeValidBits(format, validBits);
}

class RiffWriter final : public AudioWriter {
public:
    RiffWriter(FilePtr file, const AudioFormat& format) : file(std::move(file)), fileFormat(format) {}

    bool writeHeader() {
        uint8_t header[extensibleHeaderBytes] = {};
        fillHeader(header, 0);
        return std::fwrite(header, 1, headerBytes(), file.get()) == headerBytes();
    }

    bool write(const void* interleaved, int64_t frames) override {
        if (!file) return false;
        uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(fileFormat.bytesPerFrame());
        if (dataBytes + bytes > maxDataBytes) return false;
        if (std::fwrite(interleaved, 1, static_cast<size_t>(bytes), file.get()) != bytes) return false;
        dataBytes += bytes;
        return true;
    }

    bool finish() override {
        if (!file) return false;
        uint8_t header[extensibleHeaderBytes] = {};
        fillHeader(header, static_cast<uint32_t>(dataBytes));
        bool ok = true;
        if (dataBytes % 2 == 1) ok = std::fputc(0, file.get()) != EOF;  // chunks are padded to even sizes
        ok = ok && std::fseek(file.get(), 0, SEEK_SET) == 0 &&
             std::fwrite(header, 1, headerBytes(), file.get()) == headerBytes();
        ok = (std::fclose(file.release()) == 0) && ok;
        return ok;
    }

private:
    // RIFF header, a "fmt " chunk (WAVEFORMATEX with cbSize 0, 18 bytes, or
    // WAVEFORMATEXTENSIBLE, 40) and the "data" chunk header.
    static constexpr size_t plainHeaderBytes = 12 + 8 + 18 + 8;
    static constexpr size_t extensibleHeaderBytes = 12 + 8 + 40 + 8;
    static constexpr uint64_t maxDataBytes = 0xFFFFFFFFull - extensibleHeaderBytes - 1;
    size_t headerBytes() const { return fileFormat.extensible ? extensibleHeaderBytes : plainHeaderBytes; }

    void fillHeader(uint8_t* h, uint32_t data) const {
        const uint16_t blockAlign = static_cast<uint16_t>(fileFormat.bytesPerFrame());
        const uint16_t tag = fileFormat.floatingPoint ? formatTagFloat : formatTagPcm;
        const uint32_t formatBytes = fileFormat.extensible ? 40 : 18;
        std::memcpy(h, "RIFF", 4);
        putLe32(h + 4, static_cast<uint32_t>(headerBytes() - 8 + data + (data % 2)));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        putLe32(h + 16, formatBytes);
        putLe16(h + 20, fileFormat.extensible ? formatTagExtensible : tag);
        putLe16(h + 22, static_cast<uint16_t>(fileFormat.channels));
        putLe32(h + 24, static_cast<uint32_t>(fileFormat.sampleRate));
        putLe32(h + 28, static_cast<uint32_t>(fileFormat.sampleRate) * blockAlign);
        putLe16(h + 32, blockAlign);
        putLe16(h + 34, static_cast<uint16_t>(fileFormat.bitsPerSample));
        uint8_t* next = h + 36;
        if (fileFormat.extensible) {
            // cbSize, valid bits, channel mask, and the subtype: the tag in
            // KSDATAFORMAT_SUBTYPE_PCM's or _IEEE_FLOAT's fixed GUID.
            static const uint8_t subtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            putLe16(next, 22);
            putLe16(next + 2, static_cast<uint16_t>(fileFormat.validBits ? fileFormat.validBits : fileFormat.bitsPerSample));
            putLe32(next + 4, fileFormat.channelMask);
            putLe16(next + 8, tag);
            std::memcpy(next + 10, subtypeTail, sizeof subtypeTail);
            next += 24;
        } else {
            putLe16(next, 0);
            next += 2;
        }
        std::memcpy(next, "data", 4);
        putLe32(next + 4, data);
    }

    FilePtr file;
    AudioFormat fileFormat;
    uint64_t dataBytes = 0;
};

}  // namespace

std::unique_ptr<AudioReader> openAudioFile(const std::string& path, std::string& error) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    int64_t fileSize = -1;
    if (seekTo(file.get(), 0, SEEK_END)) fileSize = positionOf(file.get());
    if (fileSize < 0 || !seekTo(file.get(), 0, SEEK_SET)) {
        error = "cannot read " + path + ": its size is not known";
        return nullptr;
    }

    uint8_t riff[12];
    if (std::fread(riff, 1, 12, file.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file";
        return nullptr;
    }
    AudioFormat format;
    bool haveFormat = false;
    for (;;) {
        uint8_t chunkHeader[8];
        if (std::fread(chunkHeader, 1, 8, file.get()) != 8) {
            error = path + (haveFormat ? " has no data chunk" : " has no format chunk");
            return nullptr;
        }
        const uint32_t size = readLe32(chunkHeader + 4);
        const int64_t start = positionOf(file.get());
        if (start < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        const int64_t available = fileSize - start;
        if (std::memcmp(chunkHeader, "fmt ", 4) == 0) {
            // Only the first bytes carry what a reader needs; the rest of a
            // larger chunk is skipped with it.
            if (size > available) {
                error = path + " has a damaged format chunk (it runs past the end of the file)";
                return nullptr;
            }
            std::vector<uint8_t> chunk(std::min<uint32_t>(size, formatBytesRead));
            if (std::fread(chunk.data(), 1, chunk.size(), file.get()) != chunk.size() ||
                !parseFormatChunk(chunk, format)) {
                error = path + " has a damaged format chunk";
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunkHeader, "data", 4) == 0) {
            if (!haveFormat) {
                error = path + " has its data before its format chunk";
                return nullptr;
            }
            // Writers that stream sometimes leave the size unset: take what
            // the file holds.
            DataChunkExtent extent;
            extent.declaredBytes = size;
            extent.presentBytes = std::min<int64_t>(size, available);
            return std::make_unique<RiffReader>(std::move(file), format, extent);
        } else if (size > available) {
            error = path + " is truncated (its \"" + std::string(reinterpret_cast<const char*>(chunkHeader), 4) +
                    "\" chunk runs past the end of the file)";
            return nullptr;
        }
        // Chunks are padded to even sizes; a last pad byte may be missing.
        if (!seekTo(file.get(), std::min<int64_t>(start + size + size % 2, fileSize), SEEK_SET)) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return nullptr;
        }
    }
}

std::unique_ptr<AudioWriter> createAudioFile(const std::string& path, const AudioFormat& format,
                                             std::string& error) {
    if (format.encoding == SampleEncoding::Other || format.channels <= 0 || format.sampleRate <= 0) {
        error = "cannot write " + describeFormat(format);
        return nullptr;
    }
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto writer = std::make_unique<RiffWriter>(std::move(file), format);
    if (!writer->writeHeader()) {
        error = "cannot write " + path;
        return nullptr;
    }
    return writer;
}

}  // namespace ambrelink_host
