// The media types a host may offer the filter, asked through IPin::QueryAccept
// on both pins before anything is connected: 16-, 24- and 32-bit PCM, 24
// bits in 32, 32- and 64-bit float, as plain wave formats or as
// WAVEFORMATEXTENSIBLE, in 1 to 8 channels, at any rate; everything else
// refused, and all but stereo refused by an entry that forces stereo. Each
// accepted type is then connected between a source and a sink (in the
// platform's own filter graph on Windows) and a buffer of it comes back
// from the pass-through plug-in bit for bit.
#include "client_graph.h"
#include "filter_client.h"

#include <uuids.h>
#include <mmreg.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace com_client;

// WAVEFORMATEXTENSIBLE as the platform documents it: the 18-byte
// WAVEFORMATEX with cbSize 22, then the valid bits (16-bit), the channel
// mask (32-bit) and the subtype GUID, 40 bytes in all.
constexpr WORD extensibleTag = 0xFFFE;
constexpr ULONG extensibleBytes = 40;

struct TypeCase {
    const char* name;
    bool audio;  // major type audio, else video
    WORD formatTag;  // for an extensible format, its subtype's tag
    WORD channels;
    WORD bitsPerSample;
    DWORD sampleRate;
    bool accepted;            // by an ordinary entry
    bool acceptedStereoOnly;  // by an entry with forceStereo set
    bool extensible = false;
    WORD validBits = 0;       // 0: bitsPerSample
    DWORD channelMask = 0;
    ULONG formatBytes = 0;    // 0: the whole format (18 or 40 bytes); else the block is cut to this
    bool noFormat = false;
};

constexpr WORD pcm = WAVE_FORMAT_PCM;
constexpr WORD ieee = WAVE_FORMAT_IEEE_FLOAT;

const TypeCase typeCases[] = {
    {"16-bit PCM mono", true, pcm, 1, 16, 44100, true, false},
    {"16-bit PCM stereo", true, pcm, 2, 16, 48000, true, true},
    {"16-bit PCM stereo at 192 kHz", true, pcm, 2, 16, 192000, true, true},
    {"float mono", true, ieee, 1, 32, 44100, true, false},
    {"float stereo at 8 kHz", true, ieee, 2, 32, 8000, true, true},
    {"24-bit PCM stereo", true, pcm, 2, 24, 96000, true, true},
    {"32-bit integer PCM stereo", true, pcm, 2, 32, 44100, true, true},
    {"64-bit float mono", true, ieee, 1, 64, 44100, true, false},
    {"16-bit PCM in six channels", true, pcm, 6, 16, 48000, true, false},
    {"extensible float stereo", true, ieee, 2, 32, 48000, true, true, true, 32, 0x3},
    {"extensible 16-bit PCM mono", true, pcm, 1, 16, 48000, true, false, true, 16, 0x4},
    {"extensible 24-bit PCM 5.1", true, pcm, 6, 24, 48000, true, false, true, 24, 0x3F},
    {"extensible 24 bits in 32, 7.1 at 192 kHz", true, pcm, 8, 32, 192000, true, false, true, 24, 0x63F},
    {"extensible 32-bit PCM 7.1", true, pcm, 8, 32, 48000, true, false, true, 32, 0x63F},
    {"extensible 64-bit float 5.1", true, ieee, 6, 64, 48000, true, false, true, 64, 0x3F},
    {"8-bit PCM", true, pcm, 2, 8, 44100, false, false},
    {"16-bit float", true, ieee, 2, 16, 44100, false, false},
    {"nine channels", true, pcm, 9, 16, 44100, false, false},
    {"no channels", true, pcm, 0, 16, 44100, false, false},
    {"ADPCM", true, 2, 2, 16, 44100, false, false},
    {"a-law", true, 6, 1, 8, 8000, false, false},
    {"mu-law", true, 7, 1, 8, 8000, false, false},
    {"extensible 8-bit PCM", true, pcm, 2, 8, 44100, false, false, true, 8, 0x3},
    {"extensible a-law", true, 6, 2, 8, 44100, false, false, true, 8, 0x3},
    {"extensible 20 bits in 24", true, pcm, 2, 24, 44100, false, false, true, 20, 0x3},
    {"extensible nine channels", true, pcm, 9, 24, 44100, false, false, true, 24, 0},
    {"extensible cut to 18 bytes", true, pcm, 2, 24, 44100, false, false, true, 24, 0x3, 18},
    {"video with a wave format", false, pcm, 2, 16, 44100, false, false},
    {"video without a format block", false, pcm, 2, 16, 44100, false, false, false, 0, 0, 0, true},
    {"a 16-byte wave format", true, pcm, 2, 16, 44100, false, false, false, 0, 0, 16},
};

// The type as a host builds it; the format block is exactly as long as it
// says, so reading past it is a fault the sanitizers see.
class OfferedType {
public:
    explicit OfferedType(const TypeCase& test) {
        WAVEFORMATEX format = {};
        format.wFormatTag = test.extensible ? extensibleTag : test.formatTag;
        format.nChannels = test.channels;
        format.nSamplesPerSec = test.sampleRate;
        format.wBitsPerSample = test.bitsPerSample;
        format.nBlockAlign = static_cast<WORD>(test.channels * test.bitsPerSample / 8);
        format.nAvgBytesPerSec = test.sampleRate * format.nBlockAlign;
        format.cbSize = test.extensible ? 22 : 0;
        block.assign(test.extensible ? extensibleBytes : sizeof(WAVEFORMATEX), 0);
        std::memcpy(block.data(), &format, sizeof format);
        if (test.extensible) {
            const WORD valid = test.validBits ? test.validBits : test.bitsPerSample;
            const GUID subtype = {test.formatTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
            std::memcpy(&block[18], &valid, 2);
            std::memcpy(&block[20], &test.channelMask, 4);
            std::memcpy(&block[24], &subtype, 16);
        }
        if (test.formatBytes) block.resize(test.formatBytes);
        if (test.noFormat) block.clear();

        type.majortype = test.audio ? MEDIATYPE_Audio : MEDIATYPE_Video;
        type.subtype = test.formatTag == ieee ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = format.nBlockAlign ? format.nBlockAlign : 1;
        type.formattype = block.empty() ? GUID_NULL : FORMAT_WaveFormatEx;
        type.cbFormat = static_cast<ULONG>(block.size());
        type.pbFormat = block.empty() ? nullptr : block.data();
    }
    const AM_MEDIA_TYPE* get() const { return &type; }

private:
    std::vector<BYTE> block;
    AM_MEDIA_TYPE type = {};
};

TEST_F(ComClientFilter, BothPinsAcceptExactlyTheTypesOfTheTable) {
    for (const ClientEntry* entry : {&passthroughEffect, &stereoOnlyEffect}) {
        SCOPED_TRACE(entry->subKey);
        IBaseFilter* filter = createFilter(*entry);
        ASSERT_NE(nullptr, filter);
        for (const WCHAR* pinName : {OLESTR("Input"), OLESTR("Output")}) {
            IPin* pin = findPin(filter, pinName);
            ASSERT_NE(nullptr, pin);
            for (const TypeCase& test : typeCases) {
                const bool accepted = entry->forceStereo ? test.acceptedStereoOnly : test.accepted;
                OfferedType offered(test);
                EXPECT_EQ(accepted ? S_OK : S_FALSE, pin->QueryAccept(offered.get()))
                    << test.name << (pinName[0] == 'I' ? " on the input" : " on the output");
            }
            pin->Release();
        }
        EXPECT_EQ(0u, filter->Release());
    }
}

// A buffer of every bit pattern in the type; what comes back through the
// pass-through plug-in is the same bytes, but for the plain 16-bit mono
// type's halving steps (odd values one step toward zero), and the mean
// that gives a float mono stream back, whose arithmetic quiets a
// signalling NaN. A refused type does not connect.
TEST_F(ComClientFilter, EveryAcceptedTypeStreamsThroughAPassThroughBitForBitAndNoRefusedOneConnects) {
    IBaseFilter* filter = createFilter(passthroughEffect);
    ASSERT_NE(nullptr, filter);
    for (const TypeCase& test : typeCases) {
        SCOPED_TRACE(test.name);
        OfferedType offered(test);
        if (!test.accepted) {
            ClientGraph graph;
            EXPECT_TRUE(FAILED(graph.build(filter, CMediaType(*offered.get()), 4096)));
            EXPECT_EQ(0u, graph.close());
            continue;
        }
        const int sampleBytes = test.bitsPerSample / 8;
        const int frames = 1001;
        std::vector<BYTE> input(static_cast<size_t>(frames) * test.channels * sampleBytes);
        std::mt19937 random(test.channels * 64 + test.bitsPerSample);
        for (BYTE& byte : input) byte = static_cast<BYTE>(random());
        std::vector<BYTE> expected = input;
        const bool monoMean = test.channels == 1 && test.formatTag == ieee && test.bitsPerSample == 32;
        for (size_t i = 0; monoMean && i + 4 <= input.size(); i += 4)
            if ((input[i + 3] & 0x7F) == 0x7F && (input[i + 2] & 0x80)) expected[i + 2] = input[i + 2] |= 0x40;
        if (test.channels == 1 && test.formatTag == pcm && test.bitsPerSample == 16 && !test.extensible) {
            for (size_t i = 0; i + 2 <= input.size(); i += 2) {
                int16_t value;
                std::memcpy(&value, &input[i], 2);
                value = static_cast<int16_t>(value / 2 * 2);
                std::memcpy(&expected[i], &value, 2);
            }
        }
        ClientGraph graph;
        ASSERT_EQ(S_OK, graph.build(filter, CMediaType(*offered.get()), static_cast<LONG>(input.size())));
        ASSERT_EQ(S_OK, graph.run());
        EXPECT_EQ(expected, graph.push(input));
        EXPECT_EQ(S_OK, graph.stop());
        EXPECT_EQ(0u, graph.close());
    }
    EXPECT_EQ(0u, filter->Release());
}

}  // namespace
