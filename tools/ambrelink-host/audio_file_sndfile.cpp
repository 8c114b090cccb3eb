// WAV files through libsndfile (the Linux build). libsndfile hands 24-bit
// samples over in the top three bytes of 32-bit integers; here they are
// packed into three bytes and back, as the stream carries them. Extensible
// files keep their speaker positions through libsndfile's channel map.
#include "audio_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ambrelink_host {
namespace {

// libsndfile's channel positions and the WAVE_FORMAT_EXTENSIBLE speaker bits.
// Where two positions share a bit, the first is the one libsndfile's own
// WAVE writer takes.
struct SpeakerPosition {
    int position;
    uint32_t bit;
};
const SpeakerPosition speakerPositions[] = {
    {SF_CHANNEL_MAP_LEFT, 0x1},                {SF_CHANNEL_MAP_FRONT_LEFT, 0x1},
    {SF_CHANNEL_MAP_RIGHT, 0x2},               {SF_CHANNEL_MAP_FRONT_RIGHT, 0x2},
    {SF_CHANNEL_MAP_CENTER, 0x4},              {SF_CHANNEL_MAP_FRONT_CENTER, 0x4},
    {SF_CHANNEL_MAP_MONO, 0x4},                {SF_CHANNEL_MAP_LFE, 0x8},
    {SF_CHANNEL_MAP_REAR_LEFT, 0x10},          {SF_CHANNEL_MAP_REAR_RIGHT, 0x20},
    {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, 0x40}, {SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, 0x80},
    {SF_CHANNEL_MAP_REAR_CENTER, 0x100},       {SF_CHANNEL_MAP_SIDE_LEFT, 0x200},
    {SF_CHANNEL_MAP_SIDE_RIGHT, 0x400},        {SF_CHANNEL_MAP_TOP_CENTER, 0x800},
    {SF_CHANNEL_MAP_TOP_FRONT_LEFT, 0x1000},   {SF_CHANNEL_MAP_TOP_FRONT_CENTER, 0x2000},
    {SF_CHANNEL_MAP_TOP_FRONT_RIGHT, 0x4000},  {SF_CHANNEL_MAP_TOP_REAR_LEFT, 0x8000},
    {SF_CHANNEL_MAP_TOP_REAR_CENTER, 0x10000}, {SF_CHANNEL_MAP_TOP_REAR_RIGHT, 0x20000},
};

uint32_t channelMaskOf(SNDFILE* file, int channels) {
    std::vector<int> map(static_cast<size_t>(channels));
    if (!sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(sizeof(int) * map.size())))
        return 0;
    uint32_t mask = 0;
    for (int position : map)
        for (const SpeakerPosition& speaker : speakerPositions)
            if (speaker.position == position) {
                mask |= speaker.bit;
                break;
            }
    return mask;
}

// A mask of exactly one speaker per channel as libsndfile's channel map;
// false for one that names fewer or more.
bool channelMapOf(uint32_t mask, int channels, std::vector<int>& map) {
    map.clear();
    for (uint32_t bit = 1; bit && static_cast<int>(map.size()) < channels; bit <<= 1) {
        if (!(mask & bit)) continue;
        for (const SpeakerPosition& speaker : speakerPositions)
            if (speaker.bit == bit) {
                map.push_back(speaker.position);
                break;
            }
    }
    return static_cast<int>(map.size()) == channels && __builtin_popcount(mask) == channels;
}

AudioFormat formatOf(SNDFILE* file, const SF_INFO& info) {
    AudioFormat format;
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
    if (format.extensible) format.channelMask = channelMaskOf(file, info.channels);
    return format;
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
    SndfileReader(SNDFILE* file, const SF_INFO& info) : file(file), info(info), fileFormat(formatOf(file, info)) {}
    ~SndfileReader() override { sf_close(file); }

    const AudioFormat& format() const override { return fileFormat; }
    int64_t frameCount() const override { return info.frames; }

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
    std::vector<int> widened;  // 24-bit samples as libsndfile gives them
};

class SndfileWriter final : public AudioWriter {
public:
    SndfileWriter(SNDFILE* file, const AudioFormat& format) : file(file), format(format) {}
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
        return status == 0;
    }

private:
    SNDFILE* file;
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
    return std::make_unique<SndfileReader>(file, info);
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
    std::vector<int> map;
    if (format.extensible && channelMapOf(format.channelMask, format.channels, map))
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(sizeof(int) * map.size()));
    return std::make_unique<SndfileWriter>(file, format);
}

}  // namespace ambrelink_host
