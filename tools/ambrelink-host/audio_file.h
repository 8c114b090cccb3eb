// Reading and writing the WAV files the host program processes. Two
// implementations behind this one interface: libsndfile on Linux, and a small
// RIFF WAVE reader and writer of our own on Windows (libsndfile is not
// available for the Windows build).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ambrelink_host {

// How the samples of a file are stored. Only 16-bit PCM and 32-bit float can
// be read and written; other encodings are described so that the program can
// name them when it refuses them.
enum class SampleEncoding { Pcm16, Float32, Other };

struct AudioFormat {
    SampleEncoding encoding = SampleEncoding::Other;
    bool floatingPoint = false;  // the file's sample kind, also for Other
    int bitsPerSample = 0;       // as stored in the file
    int channels = 0;
    int sampleRate = 0;

    int bytesPerFrame() const { return channels * (bitsPerSample / 8); }
};

// "16-bit PCM, 2 channels, 44100 Hz"
std::string describeFormat(const AudioFormat& format);

// The most frames a WAV file of this format can hold: its sizes are 32-bit
// numbers, and the headers take a little of that room.
int64_t largestFrameCount(const AudioFormat& format);

class AudioReader {
public:
    virtual ~AudioReader() = default;
    virtual const AudioFormat& format() const = 0;
    virtual int64_t frameCount() const = 0;
    // Reads up to `frames` interleaved frames in the file's own encoding
    // (Pcm16 or Float32 only) into `interleaved`. Returns the frames read,
    // 0 at the end, -1 on a read error.
    virtual int64_t read(void* interleaved, int64_t frames) = 0;
};

class AudioWriter {
public:
    virtual ~AudioWriter() = default;
    // Appends interleaved frames in the encoding the file was created with.
    virtual bool write(const void* interleaved, int64_t frames) = 0;
    // Completes the file (header sizes); false if that failed.
    virtual bool finish() = 0;
};

// Opens a WAV file for reading. On failure returns null and sets `error` to a
// message that names the file and the reason.
std::unique_ptr<AudioReader> openAudioFile(const std::string& path, std::string& error);

// Creates (or replaces) a WAV file for 16-bit PCM or 32-bit float samples.
std::unique_ptr<AudioWriter> createAudioFile(const std::string& path, const AudioFormat& format,
                                             std::string& error);

}  // namespace ambrelink_host
