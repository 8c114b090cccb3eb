// WAV files through libsndfile (the Linux build).
#include "audio_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambrelink_host {
namespace {

// Translates libsndfile's sample subtype. Encodings that cannot be read stay Other but keep their
// width and kind where known, so a 24-bit file can still be described as such.
AudioFormat formatOf(const SF_INFO& info) {
    AudioFormat format;
    format.channels = info.channels;
    format.sampleRate = info.samplerate;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: format.encoding = SampleEncoding::Pcm16; format.bitsPerSample = 16; break;
    case SF_FORMAT_FLOAT:
        format.encoding = SampleEncoding::Float32;
        format.floatingPoint = true;
        format.bitsPerSample = 32;
        break;
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8: format.bitsPerSample = 8; break;
    case SF_FORMAT_PCM_24: format.bitsPerSample = 24; break;
    case SF_FORMAT_PCM_32: format.bitsPerSample = 32; break;
    case SF_FORMAT_DOUBLE: format.floatingPoint = true; format.bitsPerSample = 64; break;
    default: break;  // compressed encodings: bitsPerSample 0
    }
    return format;
}

// Owns the libsndfile handle from construction on and closes it in the destructor.
class SndfileReader final : public AudioReader {
public:
    SndfileReader(SNDFILE* file, const SF_INFO& info) : file(file), info(info), fileFormat(formatOf(info)) {}
    ~SndfileReader() override { sf_close(file); }

    const AudioFormat& format() const override { return fileFormat; }
    int64_t frameCount() const override { return info.frames; }

    int64_t read(void* interleaved, int64_t frames) override {
        // For the encoding Other neither call below is made, and this -1 becomes the result.
        sf_count_t got = -1;
        if (fileFormat.encoding == SampleEncoding::Pcm16)
            got = sf_readf_short(file, static_cast<short*>(interleaved), frames);
        else if (fileFormat.encoding == SampleEncoding::Float32)
            got = sf_readf_float(file, static_cast<float*>(interleaved), frames);
        // Fewer frames than asked for is normal at the end of the file, so the handle's error
        // state decides whether it was a failure. The sf_readf calls count frames, not single
        // samples.
        if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) return -1;
        return got;
    }

private:
    SNDFILE* file;
    SF_INFO info;
    AudioFormat fileFormat;
};

class SndfileWriter final : public AudioWriter {
public:
    SndfileWriter(SNDFILE* file, SampleEncoding encoding) : file(file), encoding(encoding) {}
    ~SndfileWriter() override {
        // After finish() the handle is null and must not be closed a second time. Without finish()
        // the file is closed here and the result of closing is lost.
        if (file) sf_close(file);
    }

    bool write(const void* interleaved, int64_t frames) override {
        if (!file) return false;
        // createAudioFile refuses Other, so whatever is not Pcm16 here is Float32.
        sf_count_t put = encoding == SampleEncoding::Pcm16
                             ? sf_writef_short(file, static_cast<const short*>(interleaved), frames)
                             : sf_writef_float(file, static_cast<const float*>(interleaved), frames);
        return put == frames;
    }

    bool finish() override {
        if (!file) return false;
        // Closing is what completes the file, so its status is the result. The handle is gone even
        // when this fails, hence the null on the next line.
        int status = sf_close(file);
        file = nullptr;
        return status == 0;
    }

private:
    SNDFILE* file;
    SampleEncoding encoding;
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
    // There is no handle to ask after a failed open; sf_strerror takes null for that case.
    if (!file) {
        error = path + " is not a WAV file (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    // libsndfile opens many other container types too, so the type is checked separately. No
    // reader owns the handle yet, so it has to be closed by hand before returning.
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
    // The sample width follows from the encoding alone; format.bitsPerSample is not looked at.
    info.format = SF_FORMAT_WAV | (format.encoding == SampleEncoding::Pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::make_unique<SndfileWriter>(file, format.encoding);
}

}  // namespace ambrelink_host
