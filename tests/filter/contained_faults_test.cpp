// A graph streaming through a plug-in that faults keeps running: the fault
// is contained on whichever thread made the call, the buffers after it come
// out as the input (an effect) or as silence (an instrument), the user is
// told once from the thread that owns the idle timer (never the streaming
// thread), and the filter still stops and goes away.
#include "stream_chain.h"

#include "shown_boxes.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace filter_testing;
using testing_support::ShownBoxes;

enum class Trigger {
    ThirdBlock,        // the plug-in faults inside its processing
    ParameterThread,   // a parameter change from another thread (as MIDI input makes)
    ChunkRequest,      // the host asks for the chunk (as a state save does)
    Release,           // the plug-in faults in effClose
};

struct FaultCase {
    const char* name;
    const char* plugin;
    Trigger trigger;
    bool instrument;
    WORD formatTag;
};

const FaultCase faultCases[] = {
    {"block_effect_float", "faultblock", Trigger::ThirdBlock, false, WAVE_FORMAT_IEEE_FLOAT},
    {"block_effect_pcm", "faultblock", Trigger::ThirdBlock, false, WAVE_FORMAT_PCM},
    {"block_instrument_float", "faultblock", Trigger::ThirdBlock, true, WAVE_FORMAT_IEEE_FLOAT},
    {"block_instrument_pcm", "faultblock", Trigger::ThirdBlock, true, WAVE_FORMAT_PCM},
    {"param_effect", "faultparam", Trigger::ParameterThread, false, WAVE_FORMAT_IEEE_FLOAT},
    {"param_instrument", "faultparam", Trigger::ParameterThread, true, WAVE_FORMAT_PCM},
    {"chunk_effect", "faultchunk", Trigger::ChunkRequest, false, WAVE_FORMAT_IEEE_FLOAT},
    {"close_effect", "faultclose", Trigger::Release, false, WAVE_FORMAT_IEEE_FLOAT},
};

// A stereo buffer of small values, and the same doubled (what the faulting
// plug-ins do until they fault).
std::vector<uint8_t> inputBuffer(WORD formatTag, bool doubled = false) {
    const int factor = doubled ? 2 : 1;
    if (formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        std::vector<float> samples(2 * 512);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = factor * 0.001f * static_cast<float>(i % 200);
        return bytesOf(samples);
    }
    std::vector<int16_t> samples(2 * 512);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(factor * (static_cast<int>(i % 200) - 100));
    return bytesOf(samples);
}

void pumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(5);
    }
}

class FilterContainsFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FilterContainsFaults, TheGraphKeepsRunningAndTheUserIsToldOnce) {
    const FaultCase& test = GetParam();
    const std::vector<uint8_t> in = inputBuffer(test.formatTag);
    const std::vector<uint8_t> processed = inputBuffer(test.formatTag, true);
    const std::vector<uint8_t> afterFault = test.instrument ? std::vector<uint8_t>(in.size(), 0) : in;
    const bool faultsWhileStreaming = test.trigger != Trigger::Release;
    const DWORD hostThread = GetCurrentThreadId();

    ShownBoxes watch;
    ambrelink::PluginEntry entry = entryForPlugin(test.plugin, test.instrument);
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Unlucky Plug-in");
    {
        StreamChain chain(entry, audioType(test.formatTag, 2, test.formatTag == WAVE_FORMAT_PCM ? 16 : 32));
        ASSERT_EQ(S_OK, chain.connect());
        chain.run();
        ambrelink::VstHost* host = chain.filter->host;
        ASSERT_TRUE(host && host->isLoaded());

        // The upstream filter's streaming thread delivers every buffer.
        std::vector<std::vector<BYTE>> out;
        auto stream = [&](int buffers) {
            std::thread streaming([&] {
                for (int i = 0; i < buffers; ++i) out.push_back(chain.push(in));
            });
            streaming.join();
        };
        stream(2);
        switch (test.trigger) {
        case Trigger::ThirdBlock:
            break;
        case Trigger::ParameterThread: {
            std::thread midiInput([&] { host->setParameter(0, 0.5f); });
            midiInput.join();
            break;
        }
        case Trigger::ChunkRequest: {
            void* chunk = nullptr;
            EXPECT_EQ(host->getChunk(false, &chunk), 0);
            break;
        }
        case Trigger::Release:
            break;
        }
        stream(3);
        ASSERT_EQ(out.size(), 5u);
        EXPECT_EQ(out[0], processed);
        EXPECT_EQ(out[1], processed);
        for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i], faultsWhileStreaming ? afterFault : processed) << i;
        EXPECT_EQ(host->hasCrashed(), faultsWhileStreaming);

        // Nothing was shown on the streaming thread; the host's thread
        // shows the message at its next idle tick.
        EXPECT_TRUE(watch.boxes().empty());
        pumpMessagesFor(200);
        chain.stop();
        pumpMessagesFor(100);
    }
    // Released: a fault in effClose is reported as the filter goes.
    auto shown = watch.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Ambrelink: Serious error");
    EXPECT_NE(shown[0].text.find("\"Unlucky Plug-in\""), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].thread, hostThread);
}

INSTANTIATE_TEST_SUITE_P(Plugins, FilterContainsFaults, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
