// Reading and writing the WAV files the host program processes. Two
// implementations behind this one interface: libsndfile on Linux, and a small
// RIFF WAVE reader and writer of our own on Windows (libsndfile is not
// available for the Windows build).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ambrelink_host {

// How the samples of a file are stored: PCM of 16, 24 (three bytes) or 32
// bits, or float of 32 or 64 bits, little-endian. Other encodings are
// described so that the program can name them when it refuses them.
enum class SampleEncoding { Pcm16, Pcm24, Pcm32, Float32, Float64, Other };

struct AudioFormat {
    SampleEncoding encoding = SampleEncoding::Other;
    bool floatingPoint = false;  // the file's sample kind, also for Other
    int bitsPerSample = 0;       // as stored in the file
    int validBits = 0;           // the significant ones (24 of a 32-bit sample, say); 0: all
    int channels = 0;
    int sampleRate = 0;
    bool extensible = false;     // described by WAVE_FORMAT_EXTENSIBLE
    uint32_t channelMask = 0;    // its speaker positions; 0 for none

    int bytesPerFrame() const { return channels * (bitsPerSample / 8); }
};

// The encoding of PCM or float samples of this size, or Other.
SampleEncoding encodingOf(bool floatingPoint, int bitsPerSample);

// Takes an extensible format's valid bits into `format`, whose encoding is
// already known: all of them (kept as 0) or 24 of 32 are processed, and of
// any other count the format is named but not processed (Other). False when
// more bits are valid than a sample holds: the format chunk is damaged.
bool takeValidBits(AudioFormat& format, int validBits);

// The usual speaker positions of a stream of this many channels (mono,
// stereo, 2.1, quadraphonic, 5.0, 5.1, 6.1, 7.1), for an extensible format.
uint32_t defaultChannelMask(int channels);

// "24-bit PCM, 6 channels, 48000 Hz"; "32-bit PCM (24 valid bits), ..."
std::string describeFormat(const AudioFormat& format);

// The most frames a WAV file of this format can hold: its sizes are 32-bit
// numbers, and the headers take a little of that room.
int64_t largestFrameCount(const AudioFormat& format);

// The bytes of samples a file's "data" chunk says it has, and those of them
// the file holds: fewer when it was cut short.
struct DataChunkExtent {
    int64_t declaredBytes = 0;
    int64_t presentBytes = 0;
    // Cut short, not merely of a size a streaming writer left unset.
    bool truncated() const { return presentBytes < declaredBytes && declaredBytes != 0xFFFFFFFFll; }
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    virtual const AudioFormat& format() const = 0;
    virtual int64_t frameCount() const = 0;
    virtual DataChunkExtent dataExtent() const = 0;
    // Reads up to `frames` interleaved frames in the file's own encoding
    // (not Other) into `interleaved`, as little-endian samples (24-bit ones
    // in three bytes). Returns the frames read, 0 at the end, -1 on a read
    // error.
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

// Creates (or replaces) a WAV file for samples of the format's encoding (not
// Other), extensible when the format is, with its channel mask.
std::unique_ptr<AudioWriter> createAudioFile(const std::string& path, const AudioFormat& format,
                                             std::string& error);

}  // namespace ambrelink_host
