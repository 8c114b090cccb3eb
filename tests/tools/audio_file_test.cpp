// The program's audio-file layer on this target (libsndfile on Linux, our
// own RIFF code on Windows): what it reads from files made byte by byte,
// what it writes, and how it names what it cannot handle.
#include <gtest/gtest.h>

#include <cstdio>

#include "audio_file.h"
#include "test_paths.h"
#include "wav_bytes.h"

using namespace ambrelink_host;
using namespace tools_test;

namespace {

std::string scratchPath(const std::string& name) {
    return testing_support::buildPath("tests/tools/audio_file_" + name);
}

struct SupportedCase {
    const char* name;
    uint16_t tag;
    uint16_t bits;
    uint16_t channels;
    bool extensible;
    bool chunkBeforeData;
    uint32_t channelMask = 0;
};

SampleEncoding encodingFor(uint16_t tag, uint16_t bits) {
    if (tag == 3) return bits == 64 ? SampleEncoding::Float64 : SampleEncoding::Float32;
    return bits == 24 ? SampleEncoding::Pcm24 : bits == 32 ? SampleEncoding::Pcm32 : SampleEncoding::Pcm16;
}

void PrintTo(const SupportedCase& c, std::ostream* out) { *out << c.name; }

class SupportedFormat : public testing::TestWithParam<SupportedCase> {};

TEST_P(SupportedFormat, ReadsTheDataChunkAndWritesItBackUnchanged) {
    const SupportedCase& c = GetParam();
    const size_t frames = 1001;
    // Samples of every bit pattern: the file's bytes come back as they were.
    std::vector<uint8_t> data = randomBytes(frames * c.channels * (c.bits / 8), c.channels * 100 + c.bits);
    WavLayout layout;
    layout.formatTag = c.tag;
    layout.bitsPerSample = c.bits;
    layout.channels = c.channels;
    layout.sampleRate = 22050;
    layout.extensible = c.extensible;
    layout.chunkBeforeData = c.chunkBeforeData;
    layout.channelMask = c.channelMask;
    std::string in = scratchPath(std::string(c.name) + "_in.wav");
    std::string out = scratchPath(std::string(c.name) + "_out.wav");
    writeFile(in, makeWav(layout, data));

    std::string error;
    auto reader = openAudioFile(in, error);
    ASSERT_TRUE(reader) << error;
    const AudioFormat& format = reader->format();
    EXPECT_EQ(format.encoding, encodingFor(c.tag, c.bits));
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.extensible, c.extensible);
    if (c.channelMask) {
        EXPECT_EQ(format.channelMask, c.channelMask);
    }
    EXPECT_EQ(format.sampleRate, 22050);
    EXPECT_EQ(reader->frameCount(), static_cast<int64_t>(frames));

    // Read in uneven pieces, write what was read.
    auto writer = createAudioFile(out, format, error);
    ASSERT_TRUE(writer) << error;
    std::vector<uint8_t> piece(300 * static_cast<size_t>(format.bytesPerFrame()));
    int64_t total = 0;
    for (int64_t got; (got = reader->read(piece.data(), 300)) > 0; total += got)
        ASSERT_TRUE(writer->write(piece.data(), got));
    EXPECT_EQ(total, static_cast<int64_t>(frames));
    ASSERT_TRUE(writer->finish());

    WavContents written = readWav(out);
    ASSERT_TRUE(written.valid);
    EXPECT_EQ(written.formatTag, c.tag);
    EXPECT_EQ(written.bitsPerSample, c.bits);
    EXPECT_EQ(written.channels, c.channels);
    EXPECT_EQ(written.sampleRate, 22050u);
    EXPECT_EQ(written.extensible, c.extensible);
    if (c.channelMask) {
        EXPECT_EQ(written.channelMask, c.channelMask);
    }
    EXPECT_EQ(written.data, data);
}

INSTANTIATE_TEST_SUITE_P(Formats, SupportedFormat,
                         testing::Values(SupportedCase{"pcm16_stereo", 1, 16, 2, false, false},
                                         SupportedCase{"pcm16_mono", 1, 16, 1, false, true},
                                         SupportedCase{"float_stereo", 3, 32, 2, false, false},
                                         SupportedCase{"float_mono", 3, 32, 1, true, false},
                                         SupportedCase{"pcm16_six", 1, 16, 6, true, true},
                                         SupportedCase{"pcm24_stereo", 1, 24, 2, false, false},
                                         SupportedCase{"pcm32_mono", 1, 32, 1, false, true},
                                         SupportedCase{"double_stereo", 3, 64, 2, false, false},
                                         SupportedCase{"pcm24_5_1", 1, 24, 6, true, false, 0x3F},
                                         SupportedCase{"pcm32_7_1", 1, 32, 8, true, true, 0x63F},
                                         SupportedCase{"float_7_1", 3, 32, 8, true, false, 0x63F},
                                         SupportedCase{"double_5_1", 3, 64, 6, true, false, 0x3F},
                                         // Speakers named for fewer or more channels than the file has.
                                         SupportedCase{"pcm24_eight_of_six_speakers", 1, 24, 8, true, false, 0x3F},
                                         SupportedCase{"pcm24_six_of_eight_speakers", 1, 24, 6, true, false, 0x63F}),
                         [](const testing::TestParamInfo<SupportedCase>& info) { return info.param.name; });

TEST(AudioFile, NamesEncodingsItCannotProcess) {
    struct Case {
        const char* file;
        uint16_t channels;
        const char* description;
    };
    for (const Case& c : {Case{"unsupported_8bit_stereo.wav", 2, "8-bit PCM, 2 channels, 44100 Hz"},
                          Case{"unsupported_8bit_mono.wav", 1, "8-bit PCM, 1 channel, 44100 Hz"}}) {
        WavLayout layout;
        layout.bitsPerSample = 8;
        layout.channels = c.channels;
        std::string path = scratchPath(c.file);
        writeFile(path, makeWav(layout, std::vector<uint8_t>(static_cast<size_t>(c.channels) * 64, 0x40)));
        std::string error;
        auto reader = openAudioFile(path, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->format().encoding, SampleEncoding::Other);
        EXPECT_EQ(describeFormat(reader->format()), c.description);
    }
}

TEST(AudioFile, ExplainsFilesItCannotOpen) {
    std::string error;
    std::string missing = scratchPath("does_not_exist.wav");
    std::remove(missing.c_str());
    EXPECT_FALSE(openAudioFile(missing, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    std::string text = scratchPath("not_audio.wav");
    writeFile(text, std::vector<uint8_t>(200, 'x'));
    error.clear();
    EXPECT_FALSE(openAudioFile(text, error));
    EXPECT_NE(error.find(text), std::string::npos) << error;
}

// Valid bits are read and written back: 24 bits in 32 are kept as such, any
// other count is named and left unprocessed.
TEST(AudioFile, Reads24BitsIn32AndNamesOtherValidBits) {
    WavLayout layout;
    layout.extensible = true;
    layout.bitsPerSample = 32;
    layout.validBits = 24;
    layout.channels = 8;
    layout.channelMask = 0x63F;
    const std::vector<uint8_t> data = randomBytes(8 * 4 * 100, 3);
    std::string path = scratchPath("24_in_32.wav");
    writeFile(path, makeWav(layout, data));
    std::string error;
    auto reader = openAudioFile(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->format().encoding, SampleEncoding::Pcm32);
    EXPECT_EQ(reader->format().validBits, 24);
    EXPECT_EQ(describeFormat(reader->format()), "32-bit PCM (24 valid bits), 8 channels, 44100 Hz");

    std::string out = scratchPath("24_in_32_out.wav");
    auto writer = createAudioFile(out, reader->format(), error);
    ASSERT_TRUE(writer) << error;
    std::vector<uint8_t> read(data.size());
    ASSERT_EQ(reader->read(read.data(), 100), 100);
    ASSERT_TRUE(writer->write(read.data(), 100));
    ASSERT_TRUE(writer->finish());
    const WavContents written = readWav(out);
    EXPECT_EQ(written.validBits, 24);
    EXPECT_EQ(written.channelMask, 0x63Fu);
    EXPECT_EQ(written.data, data);

    layout.bitsPerSample = 24;
    layout.validBits = 20;
    writeFile(path, makeWav(layout, data));
    reader = openAudioFile(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->format().encoding, SampleEncoding::Other);
    EXPECT_EQ(describeFormat(reader->format()), "24-bit PCM (20 valid bits), 8 channels, 44100 Hz");
}

#ifdef _WIN32
// Our own RIFF reader, on Windows: chunk sizes are kept as the file gives
// them, file positions are 64-bit, and what it cannot read it refuses with
// the reason.
TEST(AudioFile, ReadsAFileWhoseFormatChunkIsLongerThanItsFormat) {
    WavLayout layout;
    layout.formatPadding = 4985;  // a "fmt " chunk of 5001 bytes, padded to 5002
    const std::vector<uint8_t> data = pcm16Bytes(pcm16Signal(2 * 300));
    std::string path = scratchPath("long_format_chunk.wav");
    writeFile(path, makeWav(layout, data));
    std::string error;
    auto reader = openAudioFile(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->format().encoding, SampleEncoding::Pcm16);
    ASSERT_EQ(reader->frameCount(), 300);
    std::vector<uint8_t> read(data.size());
    EXPECT_EQ(reader->read(read.data(), 300), 300);
    EXPECT_EQ(read, data);
}

TEST(AudioFile, ReadsAFileOfMoreThanTwoGibibytes) {
    // A sparse file: a header, a data chunk of 2.25 GiB, one byte at its end.
    constexpr uint32_t dataBytes = 0x90000000u;
    std::vector<uint8_t> header = makeWav(WavLayout{}, {});
    for (int i = 0; i < 4; ++i) header[header.size() - 4 + i] = static_cast<uint8_t>(dataBytes >> (8 * i));
    std::string path = scratchPath("large.wav");
    writeFile(path, header);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(_fseeki64(file, static_cast<int64_t>(header.size()) + dataBytes - 1, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(0, file), 0);
    ASSERT_EQ(std::fclose(file), 0);

    std::string error;
    auto reader = openAudioFile(path, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->frameCount(), static_cast<int64_t>(dataBytes / 4));
    std::vector<uint8_t> read(4 * 1000, 0xFF);
    EXPECT_EQ(reader->read(read.data(), 1000), 1000);
    EXPECT_EQ(read, std::vector<uint8_t>(4 * 1000, 0));
    reader.reset();
    std::remove(path.c_str());
}

TEST(AudioFile, RefusesChunksThatRunPastTheEndOfTheFile) {
    struct Case {
        const char* name;
        size_t sizeOffset;  // where the chunk's size is in makeWav's plain layout
        const char* reason;
    };
    const WavLayout plain;
    for (const Case& c : {Case{"format", 16, "has a damaged format chunk"}, Case{"list", 40, "is truncated"}}) {
        SCOPED_TRACE(c.name);
        WavLayout layout = plain;
        layout.chunkBeforeData = true;
        std::vector<uint8_t> bytes = makeWav(layout, pcm16Bytes(pcm16Signal(2 * 10)));
        for (int i = 0; i < 4; ++i) bytes[c.sizeOffset + i] = static_cast<uint8_t>(0x00100000u >> (8 * i));
        std::string path = scratchPath(std::string("overlong_") + c.name + ".wav");
        writeFile(path, bytes);
        std::string error;
        EXPECT_FALSE(openAudioFile(path, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
#endif

}  // namespace
