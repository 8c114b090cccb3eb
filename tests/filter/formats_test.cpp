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

std::vector<TypeCase> typeCases() {
    constexpr WORD pcm = WAVE_FORMAT_PCM;
    constexpr WORD ieee = WAVE_FORMAT_IEEE_FLOAT;
    std::vector<TypeCase> cases;
    cases.push_back({"16-bit PCM stereo", true, true, audioType(pcm, 2, 16, 44100)});
    cases.push_back({"16-bit PCM stereo at 8 kHz", true, true, audioType(pcm, 2, 16, 8000)});
    cases.push_back({"16-bit PCM stereo at 192 kHz", true, true, audioType(pcm, 2, 16, 192000)});
    cases.push_back({"16-bit PCM mono", true, false, audioType(pcm, 1, 16, 48000)});
    cases.push_back({"32-bit float stereo", true, true, audioType(ieee, 2, 32, 48000)});
    cases.push_back({"32-bit float mono", true, false, audioType(ieee, 1, 32, 44100)});
    cases.push_back({"24-bit PCM stereo", false, false, audioType(pcm, 2, 24)});
    cases.push_back({"8-bit PCM mono", false, false, audioType(pcm, 1, 8)});
    cases.push_back({"32-bit PCM stereo", false, false, audioType(pcm, 2, 32)});
    cases.push_back({"64-bit float stereo", false, false, audioType(ieee, 2, 64)});
    cases.push_back({"16-bit float stereo", false, false, audioType(ieee, 2, 16)});
    cases.push_back({"six channels", false, false, audioType(pcm, 6, 16)});
    cases.push_back({"no channels", false, false, audioType(ieee, 0, 32)});
    cases.push_back({"extensible format tag", false, false, audioType(0xFFFE, 2, 16)});
    cases.push_back({"a-law", false, false, audioType(6, 1, 8)});
    cases.push_back({"a video major type with an audio format", false, false,
                     withMajorType(audioType(pcm, 2, 16), MEDIATYPE_Video)});
    cases.push_back({"a video type with no format block", false, false, videoWithoutFormat()});
    cases.push_back({"a format block that is not a wave format", false, false,
                     withFormatType(audioType(pcm, 2, 16), FORMAT_None)});
    cases.push_back({"a wave format cut to 16 bytes", false, false, withFormatLength(audioType(pcm, 2, 16), 16)});
    cases.push_back({"a wave format with no block", false, false, withFormatLength(audioType(pcm, 2, 16), 0)});
    return cases;
}

TEST(FilterFormats, AcceptsExactlyTheTwoSampleFormatsInOneOrTwoChannels) {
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

    // The format block's extra bytes are not part of the copy.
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
