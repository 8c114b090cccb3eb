// Which media types the filter accepts on its pins, and what setting a type
// does: the format is remembered, the plug-in hears the sample rate, and a
// changed output type asks the graph to reconnect the input.
#include "filter_fixture.h"

#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

namespace {

using namespace filter_testing;

struct TypeCase {
    const char* name;
    bool accepted;
    bool acceptedWithForceStereo;
    CMediaType type;
};

CMediaType withMajorType(CMediaType type, const GUID& major) {
    type.SetType(&major);
    return type;
}

CMediaType withFormatType(CMediaType type, const GUID& formatType) {
    type.SetFormatType(&formatType);
    return type;
}

CMediaType withFormatLength(CMediaType type, ULONG length) {
    if (length == 0)
        type.ResetFormatBuffer();
    else
        type.ReallocFormatBuffer(length);
    return type;
}

CMediaType videoWithoutFormat() {
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetFormatType(&FORMAT_None);
    return type;
}

CMediaType extensible(WORD subtypeTag, WORD channels, WORD bits, WORD validBits = 0, DWORD mask = 0) {
    return test_graph::extensibleAudioType(subtypeTag, channels, 48000, bits, validBits, mask);
}

// An extensible format whose block says less than its 40 bytes.
CMediaType extensibleCut(ULONG length, WORD extraBytes) {
    CMediaType type = extensible(WAVE_FORMAT_PCM, 2, 24);
    BYTE* block = type.Format();
    std::memcpy(block + 16, &extraBytes, 2);
    return withFormatLength(type, length);
}

std::vector<TypeCase> typeCases() {
    constexpr WORD pcm = WAVE_FORMAT_PCM;
    constexpr WORD ieee = WAVE_FORMAT_IEEE_FLOAT;
    constexpr DWORD stereo = 0x3, surround51 = 0x3F, surround71 = 0x63F;
    std::vector<TypeCase> cases;
    // The two sample formats taken from the start, mono or stereo.
    cases.push_back({"16-bit PCM stereo", true, true, audioType(pcm, 2, 16, 44100)});
    cases.push_back({"16-bit PCM stereo at 8 kHz", true, true, audioType(pcm, 2, 16, 8000)});
    cases.push_back({"16-bit PCM stereo at 192 kHz", true, true, audioType(pcm, 2, 16, 192000)});
    cases.push_back({"16-bit PCM mono", true, false, audioType(pcm, 1, 16, 48000)});
    cases.push_back({"32-bit float stereo", true, true, audioType(ieee, 2, 32, 48000)});
    cases.push_back({"32-bit float mono", true, false, audioType(ieee, 1, 32, 44100)});
    // Deeper samples, more channels, and the extensible form of each.
    cases.push_back({"24-bit PCM stereo", true, true, audioType(pcm, 2, 24)});
    cases.push_back({"32-bit PCM stereo", true, true, audioType(pcm, 2, 32)});
    cases.push_back({"64-bit float stereo", true, true, audioType(ieee, 2, 64)});
    cases.push_back({"24-bit PCM mono", true, false, audioType(pcm, 1, 24)});
    cases.push_back({"16-bit PCM in six channels", true, false, audioType(pcm, 6, 16)});
    cases.push_back({"32-bit float in eight channels", true, false, audioType(ieee, 8, 32)});
    cases.push_back({"extensible 16-bit PCM stereo", true, true, extensible(pcm, 2, 16, 16, stereo)});
    cases.push_back({"extensible float stereo", true, true, extensible(ieee, 2, 32, 32, stereo)});
    cases.push_back({"extensible 24-bit PCM 5.1", true, false, extensible(pcm, 6, 24, 24, surround51)});
    cases.push_back({"extensible 24 bits in 32, 7.1", true, false, extensible(pcm, 8, 32, 24, surround71)});
    cases.push_back({"extensible 32-bit PCM 7.1", true, false, extensible(pcm, 8, 32, 32, surround71)});
    cases.push_back({"extensible 64-bit float mono", true, false, extensible(ieee, 1, 64, 64, 0x4)});
    cases.push_back({"extensible stereo with no channel mask", true, true, extensible(pcm, 2, 24)});
    // Refused.
    cases.push_back({"8-bit PCM mono", false, false, audioType(pcm, 1, 8)});
    cases.push_back({"20-bit PCM stereo", false, false, audioType(pcm, 2, 20)});
    cases.push_back({"16-bit float stereo", false, false, audioType(ieee, 2, 16)});
    cases.push_back({"nine channels", false, false, audioType(pcm, 9, 16)});
    cases.push_back({"no channels", false, false, audioType(ieee, 0, 32)});
    cases.push_back({"a-law", false, false, audioType(6, 1, 8)});
    cases.push_back({"mu-law", false, false, audioType(7, 1, 8)});
    cases.push_back({"ADPCM", false, false, audioType(2, 2, 4)});
    cases.push_back({"the extensible tag in a plain wave format", false, false, audioType(0xFFFE, 2, 16)});
    cases.push_back({"an extensible format cut to 39 bytes", false, false, extensibleCut(39, 22)});
    cases.push_back({"an extensible format saying fewer than 22 extra bytes", false, false, extensibleCut(40, 21)});
    cases.push_back({"extensible 8-bit PCM", false, false, extensible(pcm, 2, 8)});
    cases.push_back({"extensible a-law subtype", false, false, extensible(6, 2, 8)});
    cases.push_back({"extensible MPEG subtype", false, false, extensible(0x50, 2, 16)});
    cases.push_back({"extensible 20 bits in 24", false, false, extensible(pcm, 2, 24, 20)});
    cases.push_back({"extensible 20 bits in 32", false, false, extensible(pcm, 2, 32, 20)});
    cases.push_back({"extensible float of 24 valid bits", false, false, extensible(ieee, 2, 32, 24)});
    cases.push_back({"extensible nine channels", false, false, extensible(pcm, 9, 24)});
    cases.push_back({"a video major type with an audio format", false, false,
                     withMajorType(audioType(pcm, 2, 16), MEDIATYPE_Video)});
    cases.push_back({"a video type with no format block", false, false, videoWithoutFormat()});
    cases.push_back({"a format block that is not a wave format", false, false,
                     withFormatType(audioType(pcm, 2, 16), FORMAT_None)});
    cases.push_back({"a wave format cut to 16 bytes", false, false, withFormatLength(audioType(pcm, 2, 16), 16)});
    cases.push_back({"a wave format with no block", false, false, withFormatLength(audioType(pcm, 2, 16), 0)});
    return cases;
}

TEST(FilterFormats, AcceptsTheSampleFormatsInOneToEightChannelsPlainOrExtensible) {
    for (bool forceStereo : {false, true}) {
        ambrelink::PluginEntry entry = entryForPlugin("passthrough");
        entry.forceStereo = forceStereo ? 1 : 0;
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        for (const TypeCase& test : typeCases()) {
            SCOPED_TRACE(std::string(test.name) + (forceStereo ? " with forceStereo" : ""));
            const bool expected = forceStereo ? test.acceptedWithForceStereo : test.accepted;
            EXPECT_EQ(expected ? S_OK : VFW_E_TYPE_NOT_ACCEPTED, filter->CheckInputType(&test.type));
        }
    }
}

TEST(FilterFormats, TheSubtypeIsNotExamined) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    CMediaType type = audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32);
    type.SetSubtype(&GUID_NULL);
    EXPECT_EQ(S_OK, filter->CheckInputType(&type));
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    EXPECT_EQ(S_OK, filter->CheckInputType(&type));
}

TEST(FilterFormats, SettingATypeKeepsItsWaveFormatAndGivesThePluginTheRate) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    ASSERT_TRUE(filter->host->isLoaded());
    const int32_t blockSize = filter->host->currentBlockSize();

    // A plain format's block longer than its 18 bytes.
    CMediaType type = audioType(WAVE_FORMAT_PCM, 1, 16, 22050);
    type.ReallocFormatBuffer(sizeof(WAVEFORMATEX) + 4);
    spy.clearLog();
    EXPECT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
    EXPECT_EQ(WAVE_FORMAT_PCM, filter->waveFormat.wFormatTag);
    EXPECT_EQ(1, filter->waveFormat.nChannels);
    EXPECT_EQ(22050u, filter->waveFormat.nSamplesPerSec);
    EXPECT_EQ(16, filter->waveFormat.wBitsPerSample);
    EXPECT_EQ(22050.0, filter->host->currentSampleRate());
    EXPECT_EQ(blockSize, filter->host->currentBlockSize());
    EXPECT_EQ(1u, spy.linesStartingWith("request 10 0 22050 null 22050").size());
    EXPECT_EQ(1u, spy.linesStartingWith("request 11 0 " + std::to_string(blockSize) + " null").size());

    // The output pin's type replaces it in turn.
    CMediaType floatType = audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32, 96000);
    EXPECT_EQ(S_OK, filter->SetMediaType(PINDIR_OUTPUT, &floatType));
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, filter->waveFormat.wFormatTag);
    EXPECT_EQ(2, filter->waveFormat.nChannels);
    EXPECT_EQ(96000.0, filter->host->currentSampleRate());

    // An extensible format is kept whole: its mask, valid bits and subtype.
    CMediaType surround = test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 8, 48000, 32, 24, 0x63F);
    EXPECT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &surround));
    EXPECT_EQ(0, std::memcmp(&filter->waveFormat, surround.Format(), 40));
    EXPECT_EQ(0x63Fu, filter->waveFormat.channelMask);
    EXPECT_EQ(24, filter->waveFormat.validBitsPerSample);
    EXPECT_EQ(8, filter->streamFormat.channels);
    EXPECT_EQ(ambrelink::SampleType::pcm24in32, filter->streamFormat.sample);
    EXPECT_EQ(0x63Fu, filter->streamFormat.channelMask);
}

TEST(FilterFormats, AFilterWithoutAPluginStillTakesTypes) {
    ambrelink::PluginEntry entry = entryFor("/nonexistent/plug-in.so");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    ASSERT_NE(nullptr, filter->host);
    EXPECT_FALSE(filter->host->isLoaded());
    CMediaType type = audioType(WAVE_FORMAT_PCM, 2, 16, 32000);
    EXPECT_EQ(S_OK, filter->CheckInputType(&type));
    EXPECT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
    EXPECT_EQ(32000u, filter->waveFormat.nSamplesPerSec);
}

}  // namespace
