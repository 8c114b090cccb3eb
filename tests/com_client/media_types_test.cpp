// The media types a host may offer the filter, asked through IPin::QueryAccept
// on both pins before anything is connected: 16-bit PCM and 32-bit float,
// mono and stereo, at any rate; everything else refused, and mono refused
// by an entry that forces stereo.
#include "filter_client.h"

#include <uuids.h>
#include <mmreg.h>

#include <vector>

namespace {

using namespace com_client;

struct TypeCase {
    const char* name;
    bool audio;  // major type audio, else video
    WORD formatTag;
    WORD channels;
    WORD bitsPerSample;
    DWORD sampleRate;
    bool accepted;            // by an ordinary entry
    bool acceptedStereoOnly;  // by an entry with forceStereo set
    ULONG formatBytes = sizeof(WAVEFORMATEX);  // 0: no format block
};

const TypeCase typeCases[] = {
    {"16-bit PCM mono", true, WAVE_FORMAT_PCM, 1, 16, 44100, true, false},
    {"16-bit PCM stereo", true, WAVE_FORMAT_PCM, 2, 16, 48000, true, true},
    {"16-bit PCM stereo at 192 kHz", true, WAVE_FORMAT_PCM, 2, 16, 192000, true, true},
    {"float mono", true, WAVE_FORMAT_IEEE_FLOAT, 1, 32, 44100, true, false},
    {"float stereo at 8 kHz", true, WAVE_FORMAT_IEEE_FLOAT, 2, 32, 8000, true, true},
    {"8-bit PCM", true, WAVE_FORMAT_PCM, 2, 8, 44100, false, false},
    {"24-bit PCM", true, WAVE_FORMAT_PCM, 2, 24, 44100, false, false},
    {"32-bit integer PCM", true, WAVE_FORMAT_PCM, 2, 32, 44100, false, false},
    {"16-bit float", true, WAVE_FORMAT_IEEE_FLOAT, 2, 16, 44100, false, false},
    {"six channels", true, WAVE_FORMAT_PCM, 6, 16, 44100, false, false},
    {"no channels", true, WAVE_FORMAT_PCM, 0, 16, 44100, false, false},
    {"ADPCM", true, 2, 2, 16, 44100, false, false},
    {"video with a wave format", false, WAVE_FORMAT_PCM, 2, 16, 44100, false, false},
    {"video without a format block", false, WAVE_FORMAT_PCM, 2, 16, 44100, false, false, 0},
    {"a 16-byte wave format", true, WAVE_FORMAT_PCM, 2, 16, 44100, false, false, 16},
};

// The type as a host builds it; the format block is exactly as long as it
// says, so reading past it is a fault the sanitizers see.
class OfferedType {
public:
    explicit OfferedType(const TypeCase& test) {
        WAVEFORMATEX format = {};
        format.wFormatTag = test.formatTag;
        format.nChannels = test.channels;
        format.nSamplesPerSec = test.sampleRate;
        format.wBitsPerSample = test.bitsPerSample;
        format.nBlockAlign = static_cast<WORD>(test.channels * test.bitsPerSample / 8);
        format.nAvgBytesPerSec = test.sampleRate * format.nBlockAlign;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&format);
        block.assign(bytes, bytes + test.formatBytes);

        type.majortype = test.audio ? MEDIATYPE_Audio : MEDIATYPE_Video;
        type.subtype = test.formatTag == WAVE_FORMAT_IEEE_FLOAT ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = format.nBlockAlign ? format.nBlockAlign : 1;
        type.formattype = test.formatBytes ? FORMAT_WaveFormatEx : GUID_NULL;
        type.cbFormat = test.formatBytes;
        type.pbFormat = test.formatBytes ? block.data() : nullptr;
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

}  // namespace
