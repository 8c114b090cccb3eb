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
