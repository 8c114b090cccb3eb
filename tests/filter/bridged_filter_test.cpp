// The filter with its plug-in in a bridge process, as a host meets it: audio
// through the DPF-made gain and through the spy, in the platform's own
// filter graph on Windows (Wine's) and through Transform natively; the
// state saved through IPersistStream and given to a new filter; and, in the
// 64-bit Windows build, 32-bit plug-ins in the 32-bit bridge.
#include "filter_fixture.h"
#include "memory_stream.h"
#include "test_paths.h"
#ifdef _WIN32
#include "platform_graph.h"
#endif

#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace filter_testing;

struct BridgedCase {
    const char* name;
    const char* plugin;
    Placement placement;
    float factor;  // what the plug-in does to the signal as loaded
};

const BridgedCase bridgedCases[] = {
    {"DpfGain", "dpfgain", Placement::bridged, 1.0f},
    {"Spy", "spy", Placement::bridged, 2.0f},
#ifdef AMBRELINK_OTHER_WIDTH_DIR
    {"DpfGain32", "dpfgain", Placement::otherWidth, 1.0f},
    {"Spy32", "spy", Placement::otherWidth, 2.0f},
#endif
};

void PrintTo(const BridgedCase& test, std::ostream* out) { *out << test.name; }

std::vector<float> signal(int buffer) {
    std::vector<float> values;
    for (int i = 0; i < 2 * 512; ++i) values.push_back(static_cast<float>((buffer * 1024 + i) % 601 - 300) / 512.0f);
    return values;
}

std::vector<float> scaled(std::vector<float> values, float factor) {
    for (float& value : values) value *= factor;
    return values;
}

std::vector<uint8_t> saveState(MadeFilter& filter) {
    IPersistStream* persist = nullptr;
    EXPECT_EQ(S_OK, filter.base->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    if (!persist) return {};
    IStream* stream = test_graph::streamWith({});
    EXPECT_EQ(S_OK, persist->Save(stream, TRUE));
    std::vector<uint8_t> bytes = test_graph::allBytesOf(stream);
    stream->Release();
    persist->Release();
    return bytes;
}

HRESULT loadState(MadeFilter& filter, const std::vector<uint8_t>& bytes) {
    IPersistStream* persist = nullptr;
    if (FAILED(filter.base->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) return E_NOINTERFACE;
    IStream* stream = test_graph::streamWith(bytes);
    const HRESULT result = persist->Load(stream);
    stream->Release();
    persist->Release();
    return result;
}

// Source, filter and sink: the platform's graph on Windows, the filter's
// own Transform natively.
class Player {
public:
    explicit Player(MadeFilter& made) : filter(made) {
#ifdef _WIN32
        EXPECT_EQ(S_OK, platform.open());
        source = test_graph::TestSource::create(audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32), {});
        sink = test_graph::TestSink::create({});
        EXPECT_EQ(S_OK, platform.graph->AddFilter(source, OLESTR("source")));
        EXPECT_EQ(S_OK, platform.graph->AddFilter(filter.base, OLESTR("adapter")));
        EXPECT_EQ(S_OK, platform.graph->AddFilter(sink, OLESTR("sink")));
        IPin* in = filter->GetPin(0);
        IPin* out = filter->GetPin(1);
        EXPECT_EQ(S_OK, platform.graph->ConnectDirect(source->outputPin(), in, nullptr));
        EXPECT_EQ(S_OK, platform.graph->ConnectDirect(out, sink->inputPin(), nullptr));
        EXPECT_TRUE(SUCCEEDED(platform.control->Run()));
        OAFilterState state = State_Stopped;
        platform.control->GetState(5000, &state);
        EXPECT_EQ(State_Running, state);
#else
        useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2);
        filter->StartStreaming();
#endif
    }
    ~Player() {
#ifdef _WIN32
        EXPECT_EQ(0u, platform.close({source, filter.base, sink}));
        source->Release();
        sink->Release();
#else
        filter->StopStreaming();
#endif
    }
    std::vector<float> play(const std::vector<float>& values) {
        std::vector<uint8_t> bytes = bytesOf(values);
#ifdef _WIN32
        sink->clearRecords();
        EXPECT_EQ(S_OK, source->deliver(bytes.data(), static_cast<LONG>(bytes.size())).result);
        return samplesOf<float>(sink->allBytes());
#else
        EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
        return samplesOf<float>(bytes);
#endif
    }

private:
    MadeFilter& filter;
#ifdef _WIN32
    test_graph::PlatformGraph platform;
    test_graph::TestSource* source = nullptr;
    test_graph::TestSink* sink = nullptr;
#endif
};

class BridgedFilter : public ::testing::TestWithParam<BridgedCase> {};

TEST_P(BridgedFilter, PlaysThroughThePluginAndItsStateComesBackInANewFilter) {
    const BridgedCase& test = GetParam();
    const ambrelink::PluginEntry entry = placedEntry(test.plugin, test.placement);
    std::vector<uint8_t> state;
    {
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        ASSERT_TRUE(filter->host->isLoaded());
        ASSERT_TRUE(filter->host->isBridged());
        Player player(filter);
        EXPECT_EQ(scaled(signal(0), test.factor), player.play(signal(0)));
        filter->host->setParameter(0, 0.25f);  // the DPF gain: 0.5
        const float factor = test.plugin == std::string("dpfgain") ? 0.5f : test.factor;
        EXPECT_EQ(scaled(signal(1), factor), player.play(signal(1)));
        state = saveState(filter);
        ASSERT_FALSE(state.empty());
    }
    MadeFilter restored(entry);
    ASSERT_TRUE(restored.made());
    EXPECT_EQ(S_OK, loadState(restored, state));
    EXPECT_EQ(0.25f, restored->host->getParameter(0));
    const float factor = test.plugin == std::string("dpfgain") ? 0.5f : test.factor;
    Player player(restored);
    EXPECT_EQ(scaled(signal(2), factor), player.play(signal(2)));
    EXPECT_FALSE(restored->host->hasCrashed());
}

INSTANTIATE_TEST_SUITE_P(Plugins, BridgedFilter, ::testing::ValuesIn(bridgedCases),
                         [](const ::testing::TestParamInfo<BridgedCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace filter_testing;

// Surround streams through a bridged plug-in come out as through the same
// plug-in loaded directly: every channel in its place, and doubles through
// the plug-in's double precision across the bridge.
TEST(BridgedFilterFormats, SurroundStreamsComeOutAsThroughThePluginLoadedDirectly) {
    struct Case {
        const char* plugin;
        WORD subtypeTag;
        WORD bits;
        WORD validBits;
    };
    for (const Case& test : {Case{"mixer_8_8", WAVE_FORMAT_IEEE_FLOAT, 64, 64}, Case{"mixer_8_8", WAVE_FORMAT_PCM, 24, 24},
                             Case{"mixer_2_6", WAVE_FORMAT_PCM, 32, 24}, Case{"mixer_6_2", WAVE_FORMAT_IEEE_FLOAT, 32, 32}}) {
        SCOPED_TRACE(std::string(test.plugin) + ", " + std::to_string(test.bits) + "-bit");
        const CMediaType type = test_graph::extensibleAudioType(test.subtypeTag, 8, 48000, test.bits, test.validBits, 0x63F);
        std::vector<uint8_t> input(1037u * 8 * test.bits / 8);
        uint32_t state = 7;
        for (uint8_t& byte : input) byte = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        // Floats and doubles of ordinary size: exponents kept small.
        const size_t size = test.bits / 8;
        if (test.subtypeTag == WAVE_FORMAT_IEEE_FLOAT)
            for (size_t at = size - 1; at < input.size(); at += size) input[at] = (input[at] & 0x80) | 0x3E;
        // Loaded directly, then bridged. (The other width's build of the
        // plug-in is compiled for another processor and rounds its own sums
        // differently, so it is not compared bit for bit.)
        std::vector<std::vector<uint8_t>> outputs;
        for (int way = 0; way < 2; ++way) {
            ambrelink::PluginEntry entry = entryForPlugin(test.plugin);
            entry.bridge = way == 1;
            MadeFilter filter(entry);
            ASSERT_TRUE(filter.made());
            ASSERT_TRUE(filter->host->isLoaded());
            ASSERT_EQ(way != 0, filter->host->isBridged());
            ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &type));
            filter->StartStreaming();
            outputs.push_back(input);
            ASSERT_EQ(S_OK, transformBytes(*filter, outputs.back()));
            filter->StopStreaming();
            EXPECT_FALSE(filter->host->hasCrashed());
        }
        EXPECT_NE(input, outputs[0]) << "the plug-in changes the stream";
        for (size_t way = 1; way < outputs.size(); ++way) EXPECT_EQ(outputs[0], outputs[way]) << "way " << way;
    }
}

}  // namespace
