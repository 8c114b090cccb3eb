// WAV files through libsndfile (the Linux build). libsndfile hands 24-bit
// samples over in the top three bytes of 32-bit integers; here they are
// packed into three bytes and back, as the stream carries them. Extensible
// files keep their valid bits and speaker positions as stored.
#include "audio_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ambrelink_host {
namespace {

// What libsndfile does not report of a WAVE_FORMAT_EXTENSIBLE "fmt " chunk,
// and writes its own way: the valid bits per sample and the channel mask
// as the file stores them (libsndfile names the speakers of one mask bit
// per channel only, and writes the valid bits as the sample size). They are
// read from the chunk and written back into it once libsndfile has closed
// the file. WAVEFORMATEXTENSIBLE: the 18-byte WAVEFORMATEX, then the valid
// bits (16-bit) at byte 18 and the channel mask (32-bit) at byte 20.
struct ExtensibleFields {
    int validBits = 0;
    uint32_t channelMask = 0;
};
constexpr long validBitsOffset = 18;
constexpr long extensibleFieldBytes = 6;

uint32_t littleEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// Leaves `file` at the start of the first chunk of this name and gives its
// size; false if it has none.
bool seekChunk(std::FILE* file, const char* name, uint32_t& size) {
    uint8_t header[8];
    if (std::fseek(file, 12, SEEK_SET) != 0) return false;  // past "RIFF", its size and "WAVE"
    while (std::fread(header, 1, 8, file) == 8) {
        size = littleEndian(header + 4, 4);
        if (std::memcmp(header, name, 4) == 0) return true;
        if (std::fseek(file, static_cast<long>(size) + static_cast<long>(size % 2), SEEK_CUR) != 0) return false;
    }
    return false;
}

// Leaves `file` at the valid bits of its extensible "fmt " chunk; false if
// it has none.
bool seekExtensibleFields(std::FILE* file) {
    uint32_t size = 0;
    return seekChunk(file, "fmt ", size) && size >= validBitsOffset + extensibleFieldBytes &&
           std::fseek(file, validBitsOffset, SEEK_CUR) == 0;
}

// libsndfile reads a file cut short as far as it goes and does not say so.
DataChunkExtent dataExtentOf(const std::string& path) {
    DataChunkExtent extent;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return extent;
    uint32_t size = 0;
    if (seekChunk(file, "data", size)) {
        const long start = std::ftell(file);
        if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= start) {
            extent.declaredBytes = size;
            extent.presentBytes = std::min<int64_t>(size, std::ftell(file) - start);
        }
    }
    std::fclose(file);
    return extent;
}

bool readExtensibleFields(const std::string& path, ExtensibleFields& fields) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t bytes[extensibleFieldBytes];
    const bool found = seekExtensibleFields(file) && std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    std::fclose(file);
    if (!found) return false;
    fields.validBits = static_cast<int>(littleEndian(bytes, 2));
    fields.channelMask = littleEndian(bytes + 2, 4);
    return true;
}

bool writeExtensibleFields(const std::string& path, const ExtensibleFields& fields) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    uint8_t bytes[extensibleFieldBytes];
    for (int i = 0; i < 2; ++i) bytes[i] = static_cast<uint8_t>(fields.validBits >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<uint8_t>(fields.channelMask >> (8 * i));
    const bool written = seekExtensibleFields(file) && std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    return (std::fclose(file) == 0) && written;
}

// The file's format; false if its extensible fields are damaged.
bool formatOf(const std::string& path, const SF_INFO& info, AudioFormat& format) {
    format.channels = info.channels;
    format.sampleRate = info.samplerate;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: format.bitsPerSample = 16; break;
    case SF_FORMAT_PCM_24: format.bitsPerSample = 24; break;
    case SF_FORMAT_PCM_32: format.bitsPerSample = 32; break;
    case SF_FORMAT_FLOAT: format.floatingPoint = true; format.bitsPerSample = 32; break;
    case SF_FORMAT_DOUBLE: format.floatingPoint = true; format.bitsPerSample = 64; break;
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8: format.bitsPerSample = 8; break;
    default: break;  // compressed encodings: bitsPerSample 0
    }
    format.encoding = encodingOf(format.floatingPoint, format.bitsPerSample);
    format.extensible = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
    if (!format.extensible || format.encoding == SampleEncoding::Other) return true;
    ExtensibleFields fields;
    if (!readExtensibleFields(path, fields)) return false;
    format.channelMask = fields.channelMask;
    return takeValidBits(format, fields.validBits);
}

int subtypeOf(SampleEncoding encoding) {
    switch (encoding) {
    case SampleEncoding::Pcm16: return SF_FORMAT_PCM_16;
    case SampleEncoding::Pcm24: return SF_FORMAT_PCM_24;
    case SampleEncoding::Pcm32: return SF_FORMAT_PCM_32;
    case SampleEncoding::Float32: return SF_FORMAT_FLOAT;
    case SampleEncoding::Float64: return SF_FORMAT_DOUBLE;
    case SampleEncoding::Other: break;
    }
    return 0;
}

// 24-bit samples between three bytes and the top of a 32-bit integer.
void packPcm24(const int* in, uint8_t* out, size_t samples) {
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t value = static_cast<uint32_t>(in[i]);
        out[3 * i] = static_cast<uint8_t>(value >> 8);
        out[3 * i + 1] = static_cast<uint8_t>(value >> 16);
        out[3 * i + 2] = static_cast<uint8_t>(value >> 24);
    }
}

void unpackPcm24(const uint8_t* in, int* out, size_t samples) {
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int>((uint32_t(in[3 * i]) << 8) | (uint32_t(in[3 * i + 1]) << 16) |
                                  (uint32_t(in[3 * i + 2]) << 24));
}

class SndfileReader final : public AudioReader {
public:
    SndfileReader(SNDFILE* file, const SF_INFO& info, const AudioFormat& format, const DataChunkExtent& extent)
        : file(file), info(info), fileFormat(format), extent(extent) {}
    ~SndfileReader() override { sf_close(file); }

    const AudioFormat& format() const override { return fileFormat; }
    int64_t frameCount() const override { return info.frames; }
    DataChunkExtent dataExtent() const override { return extent; }

    int64_t read(void* interleaved, int64_t frames) override {
        sf_count_t got = -1;
        switch (fileFormat.encoding) {
        case SampleEncoding::Pcm16: got = sf_readf_short(file, static_cast<short*>(interleaved), frames); break;
        case SampleEncoding::Pcm24:
            widened.resize(static_cast<size_t>(frames) * static_cast<size_t>(info.channels));
            got = sf_readf_int(file, widened.data(), frames);
            if (got > 0)
                packPcm24(widened.data(), static_cast<uint8_t*>(interleaved),
                          static_cast<size_t>(got) * static_cast<size_t>(info.channels));
            break;
        case SampleEncoding::Pcm32: got = sf_readf_int(file, static_cast<int*>(interleaved), frames); break;
        case SampleEncoding::Float32: got = sf_readf_float(file, static_cast<float*>(interleaved), frames); break;
        case SampleEncoding::Float64: got = sf_readf_double(file, static_cast<double*>(interleaved), frames); break;
        case SampleEncoding::Other: break;
        }
        if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) return -1;
        return got;
    }

private:
    SNDFILE* file;
    SF_INFO info;
    AudioFormat fileFormat;
    DataChunkExtent extent;
    std::vector<int> widened;  // 24-bit samples as libsndfile gives them
};

class SndfileWriter final : public AudioWriter {
public:
    SndfileWriter(SNDFILE* file, const std::string& path, const AudioFormat& format)
        : file(file), path(path), format(format) {}
    ~SndfileWriter() override {
        if (file) sf_close(file);
    }

    bool write(const void* interleaved, int64_t frames) override {
        if (!file) return false;
        sf_count_t put = -1;
        switch (format.encoding) {
        case SampleEncoding::Pcm16: put = sf_writef_short(file, static_cast<const short*>(interleaved), frames); break;
        case SampleEncoding::Pcm24: {
            const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(format.channels);
            widened.resize(samples);
            unpackPcm24(static_cast<const uint8_t*>(interleaved), widened.data(), samples);
            put = sf_writef_int(file, widened.data(), frames);
            break;
        }
        case SampleEncoding::Pcm32: put = sf_writef_int(file, static_cast<const int*>(interleaved), frames); break;
        case SampleEncoding::Float32: put = sf_writef_float(file, static_cast<const float*>(interleaved), frames); break;
        case SampleEncoding::Float64:
            put = sf_writef_double(file, static_cast<const double*>(interleaved), frames);
            break;
        case SampleEncoding::Other: break;
        }
        return put == frames;
    }

    bool finish() override {
        if (!file) return false;
        int status = sf_close(file);
        file = nullptr;
        if (status != 0) return false;
        ExtensibleFields fields;
        fields.validBits = format.validBits ? format.validBits : format.bitsPerSample;
        fields.channelMask = format.channelMask;
        return !format.extensible || writeExtensibleFields(path, fields);
    }

private:
    SNDFILE* file;
    std::string path;
    AudioFormat format;
    std::vector<int> widened;
};

}  // namespace

std::unique_ptr<AudioReader> openAudioFile(const std::string& path, std::string& error) {
    // Tell a file that cannot be opened from one libsndfile does not know.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fclose(probe);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = path + " is not a WAV file (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
        sf_close(file);
        error = path + " is not a WAV file";
        return nullptr;
    }
    AudioFormat format;
    if (!formatOf(path, info, format)) {
        sf_close(file);
        error = path + " has a damaged format chunk";
        return nullptr;
    }
    return std::make_unique<SndfileReader>(file, info, format, dataExtentOf(path));
}

std::unique_ptr<AudioWriter> createAudioFile(const std::string& path, const AudioFormat& format,
                                             std::string& error) {
    if (format.encoding == SampleEncoding::Other) {
        error = "cannot write " + describeFormat(format);
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = (format.extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | subtypeOf(format.encoding);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::make_unique<SndfileWriter>(file, path, format);
}

}  // namespace ambrelink_host
