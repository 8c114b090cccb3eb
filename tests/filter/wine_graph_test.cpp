// The adapter filter inside the platform's own filter graph manager (Wine's
// here): a test source, the filter and a test sink added to a real graph,
// connected, run and stopped, with the bytes converted as the processing
// call promises; and a new output type making the graph reconnect the input.
#include "automation_scenario.h"
#include "filter_fixture.h"
#include "memory_stream.h"
#include "platform_graph.h"
#include "test_graph.h"

#include "shown_boxes.h"
#include "test_paths.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <cctype>
#include <thread>

namespace {

using namespace filter_testing;

class WineFilterGraph : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, platform.open()); }

    void TearDown() override {
        EXPECT_EQ(0u, platform.close({source, filter && filter->made() ? filter->base : nullptr, sink}));
        if (source) source->Release();
        if (sink) sink->Release();
        delete filter;
    }

    void build(const char* plugin, const CMediaType& type, test_graph::SourceOptions options = {},
               const test_graph::SinkOptions& sinkOptions = {}, Placement placement = Placement::inProcess) {
        entry = placedEntry(plugin, placement);
        filter = new MadeFilter(entry);
        ASSERT_TRUE(filter->made());
        options.bufferSize = 65536;
        source = test_graph::TestSource::create(type, options);
        sink = test_graph::TestSink::create(sinkOptions);
        ASSERT_EQ(S_OK, graph->AddFilter(source, OLESTR("source")));
        ASSERT_EQ(S_OK, graph->AddFilter(filter->base, OLESTR("adapter")));
        ASSERT_EQ(S_OK, graph->AddFilter(sink, OLESTR("sink")));
        filterIn = (*filter)->GetPin(0);
        filterOut = (*filter)->GetPin(1);
        ASSERT_EQ(S_OK, graph->ConnectDirect(source->outputPin(), filterIn, nullptr));
        ASSERT_EQ(S_OK, graph->ConnectDirect(filterOut, sink->inputPin(), nullptr));
    }

    void run() {
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        OAFilterState state = State_Stopped;
        control->GetState(2000, &state);
        ASSERT_EQ(State_Running, state);
    }

    std::vector<BYTE> push(const std::vector<uint8_t>& bytes) {
        sink->clearRecords();
        EXPECT_EQ(S_OK, source->deliver(bytes.data(), static_cast<LONG>(bytes.size())).result);
        return sink->allBytes();
    }

    test_graph::PlatformGraph platform;
    IGraphBuilder*& graph = platform.graph;
    IMediaControl*& control = platform.control;
    ambrelink::PluginEntry entry{};
    MadeFilter* filter = nullptr;
    test_graph::TestSource* source = nullptr;
    test_graph::TestSink* sink = nullptr;
    IPin* filterIn = nullptr;
    IPin* filterOut = nullptr;
};

CMediaType typeFor(WORD formatTag, WORD channels, DWORD rate = 44100) {
    return audioType(formatTag, channels, formatTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16, rate);
}

struct GraphCase {
    const char* name;
    WORD formatTag;
    WORD channels;
};

const GraphCase graphCases[] = {
    {"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2},
    {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1},
    {"16-bit stereo", WAVE_FORMAT_PCM, 2},
    {"16-bit mono", WAVE_FORMAT_PCM, 1},
};

class WineFilterGraphFormats : public WineFilterGraph, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(WineFilterGraphFormats, RunsAndStopsWithTheBytesConvertedThroughThePassThrough) {
    const GraphCase& test = GetParam();
    build("passthrough", typeFor(test.formatTag, test.channels));
    run();
    for (int buffer = 0; buffer < 4; ++buffer) {
        if (test.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            std::vector<float> values;
            for (int i = 0; i < 256; ++i) values.push_back(static_cast<float>(buffer * 256 + i - 512) / 300.0f);
            EXPECT_EQ(bytesOf(values), push(bytesOf(values)));
        } else {
            std::vector<int16_t> values, expected;
            for (int i = 0; i < 256; ++i) {
                const int16_t value = static_cast<int16_t>((buffer * 256 + i) * 61 - 30000);
                values.push_back(value);
                // Mono halves in two truncating steps: odd values one step toward zero.
                expected.push_back(test.channels == 1 ? static_cast<int16_t>(value / 2 * 2) : value);
            }
            EXPECT_EQ(bytesOf(expected), push(bytesOf(values)));
        }
    }
    EXPECT_TRUE(SUCCEEDED(control->Stop()));
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, WineFilterGraphFormats, ::testing::ValuesIn(graphCases),
                         [](const ::testing::TestParamInfo<GraphCase>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST_F(WineFilterGraph, RunningAndStoppingTheGraphSwitchThePluginOnAndOff) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    build("spy", typeFor(WAVE_FORMAT_PCM, 2));
    spy.clearLog();
    run();
    EXPECT_EQ(std::vector<std::string>{"request 12 0 1 null 0"}, spy.linesStartingWith("request 12"));
    EXPECT_EQ(bytesOf(std::vector<int16_t>{200, -400, 32767, -32768}),
              push(bytesOf(std::vector<int16_t>{100, -200, 30000, -30000})));
    spy.clearLog();
    EXPECT_TRUE(SUCCEEDED(control->Stop()));
    EXPECT_EQ(std::vector<std::string>{"request 12 0 0 null 0"}, spy.linesStartingWith("request 12"));
}

// Scheduled parameter changes in the platform's running graph, with and
// without media times on the samples; in process and in each bridge.
class WineFilterGraphAutomation : public WineFilterGraph, public ::testing::WithParamInterface<Placement> {};

TEST_P(WineFilterGraphAutomation, ReachesThePlugInInTheBufferWhoseEndPassesEachPoint) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0");
    build("spy", typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, automationRate), {}, {}, GetParam());
    EXPECT_EQ(GetParam() != Placement::inProcess, (*filter)->host->isBridged());
    addScenarioEnvelopes(filter->base);
    for (bool withMediaTimes : {true, false}) {
        SCOPED_TRACE(withMediaTimes ? "with media times" : "without media times");
        run();
        playScenario(spy,
                     [&](const std::vector<uint8_t>& bytes, const test_graph::SampleProperties& properties) {
                         return source->deliver(bytes.data(), static_cast<LONG>(bytes.size()), properties).result;
                     },
                     withMediaTimes);
        EXPECT_TRUE(SUCCEEDED(control->Stop()));
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, WineFilterGraphAutomation, ::testing::ValuesIn(testing_support::allPlacements()),
                         ::testing::PrintToStringParamName());

// A host thread edits the envelopes while the graph's streaming thread
// delivers: every buffer goes through, and once the edits stop the schedule
// is what the last of them left.
TEST_F(WineFilterGraph, EnvelopesEditedWhileTheGraphStreamsLeaveTheLastSchedule) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 params=2");
    build("spy", typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, automationRate));
    IMediaParams* parameters = nullptr;
    ASSERT_EQ(S_OK, filter->base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
    run();
    const std::vector<float> silence(2 * 64, 0.0f);
    std::atomic<bool> streaming{true};
    std::atomic<int> rounds{0};
    std::thread host([&] {
        for (int round = 0; streaming.load() && round < 2000; rounds.store(++round)) {
            MP_ENVELOPE_SEGMENT segments[80];
            for (int i = 0; i < 80; ++i)
                segments[i] = {0, (round * 7919 + i * 4001) % 2000000, 0.0f, static_cast<float>(i % 8) / 8.0f,
                               MP_CURVE_JUMP, 0};
            EXPECT_EQ(S_OK, parameters->AddEnvelope(round % 2, 80, segments));
            // Now the earlier points of one parameter, now all points.
            if (round % 4 == 3) {
                EXPECT_EQ(S_OK, parameters->FlushEnvelope(round / 4 % 2, 0, 1000000));
            }
            if (round % 16 == 15) {
                for (DWORD index : {0u, 1u}) EXPECT_EQ(S_OK, parameters->FlushEnvelope(index, 0, 0x7FFFFFFFFFFFFFFF));
            }
        }
    });
    std::thread upstream([&] {
        while (rounds.load() == 0) Sleep(0);  // the edits are under way
        for (int buffer = 0; buffer < 300; ++buffer)
            EXPECT_EQ(bytesOf(silence), push(bytesOf(silence))) << buffer;
        streaming.store(false);
    });
    upstream.join();
    host.join();

    // Only one point left, due at once: the next buffer applies it.
    for (DWORD index : {0u, 1u}) EXPECT_EQ(S_OK, parameters->FlushEnvelope(index, 0, 0x7FFFFFFFFFFFFFFF));
    MP_ENVELOPE_SEGMENT last = {0, 0, 0.0f, 0.625f, MP_CURVE_JUMP, 0};
    EXPECT_EQ(S_OK, parameters->AddEnvelope(1, 1, &last));
    spy.clearLog();
    EXPECT_EQ(bytesOf(silence), push(bytesOf(silence)));
    EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.625"}, spy.linesStartingWith("setParameter"));
    parameters->Release();
    EXPECT_TRUE(SUCCEEDED(control->Stop()));
}

TEST_F(WineFilterGraph, ANewOutputTypeMakesTheGraphReconnectTheInput) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset();
    const CMediaType streamType = typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, 44100);
    build("spy", streamType);

    // Setting a type tells the plug-in its rate: each type set on the input
    // pin shows as one sample-rate request in the spy's log.
    spy.clearLog();
    EXPECT_EQ(S_OK, (*filter)->SetMediaType(PINDIR_OUTPUT, &streamType));
    EXPECT_EQ(std::vector<std::string>{"request 10 0 44100 null 44100"}, spy.linesStartingWith("request 10"));

    // A new output type: the graph reconnects the input with the upstream
    // pin's type, which the plug-in hears as the source's rate again.
    spy.clearLog();
    const CMediaType otherType = typeFor(WAVE_FORMAT_IEEE_FLOAT, 2, 48000);
    EXPECT_EQ(S_OK, (*filter)->SetMediaType(PINDIR_OUTPUT, &otherType));
    std::vector<std::string> rates = spy.linesStartingWith("request 10");
    ASSERT_GE(rates.size(), 2u);
    EXPECT_EQ("request 10 0 48000 null 48000", rates[0]);
    EXPECT_EQ("request 10 0 44100 null 44100", rates[1]);
    IPin* upstream = nullptr;
    ASSERT_EQ(S_OK, filterIn->ConnectedTo(&upstream));
    EXPECT_EQ(source->outputPin(), upstream);
    upstream->Release();

    // The graph still streams.
    run();
    EXPECT_EQ(bytesOf(std::vector<float>{1.0f, -1.0f}), push(bytesOf(std::vector<float>{0.5f, -0.5f})));
}

// A player's renderer asks for another format of the same stream: the graph
// reconnects the adapter's output with it, and the adapter brings its input
// to the same type, so that both pins carry it and the samples are read in
// it (the spy, given eight channels, doubles each of them).
TEST_F(WineFilterGraph, ReconnectingTheOutputWithAnotherSurroundFormatBringsTheInputToIt) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("inputs=8 outputs=8 everychannel=1");
    const CMediaType packed = test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 8, 48000, 24, 24, 0x63F);
    const CMediaType floats = test_graph::extensibleAudioType(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32, 32, 0x63F);
    test_graph::SourceOptions options;
    options.alsoAccepted = {floats};
    build("spy", packed, options);
    IFilterGraph2* graph2 = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph2)));
    EXPECT_EQ(S_OK, graph2->ReconnectEx(filterOut, &floats));
    graph2->Release();
    for (IPin* pin : {filterIn, filterOut, sink->inputPin()}) {
        CMediaType current;
        ASSERT_EQ(S_OK, pin->ConnectionMediaType(&current));
        EXPECT_TRUE(current == floats) << (pin == filterIn ? "input" : pin == filterOut ? "output" : "sink");
    }
    EXPECT_EQ(WAVE_FORMAT_IEEE_FLOAT, (*filter)->waveFormat.subFormat.Data1);
    EXPECT_EQ(32, (*filter)->waveFormat.wBitsPerSample);
    run();
    std::vector<float> values, twice;
    for (int i = 0; i < 8 * 13; ++i) {
        values.push_back(static_cast<float>(i - 50) / 128.0f);
        twice.push_back(2 * values.back());
    }
    EXPECT_EQ(bytesOf(twice), push(bytesOf(values)));
}

// A sample announcing a type the filter refuses ends the stream, and the
// graph hears why: an application waiting on the graph's events gets
// EC_ERRORABORT instead of waiting for ever.
TEST_F(WineFilterGraph, ARefusedTypeChangeAbortsThroughTheGraphsEvents) {
    build("passthrough", typeFor(WAVE_FORMAT_PCM, 2));
    IMediaEvent* events = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
    run();
    const CMediaType refused = audioType(WAVE_FORMAT_PCM, 2, 8, 44100);
    const std::vector<uint8_t> samples(12, 0x11);
    sink->clearRecords();
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, source->deliver(samples.data(), LONG(samples.size()), {}, &refused).result);
    EXPECT_EQ(1, sink->endOfStreamCount());

    bool aborted = false;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    while (!aborted && events->GetEvent(&code, &first, &second, 2000) == S_OK) {
        if (code == EC_ERRORABORT) {
            aborted = true;
            EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, HRESULT(first));
        }
        events->FreeEventParams(code, first, second);
    }
    EXPECT_TRUE(aborted);
    events->Release();
}

TEST_F(WineFilterGraph, APluginThatCrashesWhileTheGraphRunsIsSwitchedOffAndTheGraphGoesOn) {
    testing_support::ShownBoxes watch;
    build("faultblock", typeFor(WAVE_FORMAT_IEEE_FLOAT, 2));
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Crashing Reverb");
    IPersistStream* persist = nullptr;
    ASSERT_EQ(S_OK, filter->base->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    auto save = [&](std::vector<uint8_t>& bytes) {
        IStream* stream = test_graph::streamWith({});
        const HRESULT result = persist->Save(stream, TRUE);
        bytes = test_graph::allBytesOf(stream);
        stream->Release();
        return result;
    };
    std::vector<uint8_t> projectState;
    ASSERT_EQ(S_OK, save(projectState));
    run();
    std::vector<float> values;
    for (int i = 0; i < 512; ++i) values.push_back(static_cast<float>(i - 256) / 512.0f);
    std::vector<float> doubled;
    for (float value : values) doubled.push_back(2.0f * value);

    // The buffers come on a streaming thread of their own; the third one
    // faults inside the plug-in.
    std::vector<std::vector<BYTE>> out;
    std::thread streaming([&] {
        for (int buffer = 0; buffer < 5; ++buffer) out.push_back(push(bytesOf(values)));
    });
    streaming.join();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(bytesOf(doubled), out[0]);
    EXPECT_EQ(bytesOf(doubled), out[1]);
    for (int buffer = 2; buffer < 5; ++buffer) EXPECT_EQ(bytesOf(values), out[buffer]) << buffer;
    EXPECT_TRUE((*filter)->host->hasCrashed());

    // The message comes from this thread's idle timer, read by the dialog bot.
    EXPECT_TRUE(watch.boxes().empty());
    MSG message;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 300;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(5);
    }
    auto shown = watch.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Ambrelink: Serious error");
    EXPECT_NE(shown[0].text.find("\"Crashing Reverb\""), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].thread, GetCurrentThreadId());
    EXPECT_TRUE(SUCCEEDED(control->Stop()));

    // Saving the project now keeps the user's settings as they were saved.
    std::vector<uint8_t> afterCrash;
    EXPECT_EQ(S_OK, save(afterCrash));
    EXPECT_EQ(projectState, afterCrash);
    persist->Release();
}

// A playback graph with the adapter between a seekable source and a
// renderer: the graph reports the source's duration through its own
// IMediaSeeking and IMediaPosition, and a seek through the graph reaches the
// source, passed on by the adapter's output pin.
TEST_F(WineFilterGraph, TheGraphReportsTheSourcesDurationAndSeeksThroughTheAdapter) {
    constexpr LONGLONG second = 10000000;
    test_graph::SourceOptions sourceOptions;
    sourceOptions.seekableDuration = 7 * second;
    test_graph::SinkOptions sinkOptions;
    sinkOptions.passesSeekingUpstream = true;
    build("passthrough", typeFor(WAVE_FORMAT_IEEE_FLOAT, 2), sourceOptions, sinkOptions);

    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(7 * second, duration);
    LONGLONG position = 3 * second;
    EXPECT_EQ(S_OK, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    bool reached = false;
    for (const test_graph::SeekRequest& request : source->seekRequests())
        reached = reached || (request.current == 3 * second &&
                              (request.currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning);
    EXPECT_TRUE(reached) << "the seek did not reach the source";
    seeking->Release();

    IMediaPosition* inSeconds = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&inSeconds)));
    REFTIME length = 0;
    EXPECT_EQ(S_OK, inSeconds->get_Duration(&length));
    EXPECT_DOUBLE_EQ(7.0, length);
    inSeconds->Release();

    // And the graph still plays.
    run();
    EXPECT_EQ(bytesOf(std::vector<float>{0.5f, -0.5f}), push(bytesOf(std::vector<float>{0.5f, -0.5f})));
    EXPECT_TRUE(SUCCEEDED(control->Stop()));
}

// A 5.1 24-bit file played through the platform's own file source and WAVE
// parser, the adapter with a stereo plug-in, and a sink: the parser
// describes it as WAVE_FORMAT_EXTENSIBLE; the front pair is the plug-in's
// (the mixer: half of its own input, an eighth of the pair's sum, and
// (k + 1) / 1024), the other four channels arrive bit for bit.
// The platform's WAVE parser, {D51BD5A1-7548-11CF-A520-0080C77EF58A}
// (the toolchain's uuids.h does not name it).
const CLSID waveParserClass = {0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

TEST(WinePlayback, A5Point1FileThroughTheFileSourceAndWaveParserKeepsTheChannelsThePluginDoesNotHave) {
    const int channels = 6;
    const int frames = 9600;
    std::vector<uint8_t> samples(static_cast<size_t>(frames) * channels * 3);
    uint32_t state = 51;
    for (uint8_t& byte : samples) byte = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    // The front pair's low bytes clear, so that the mixer's sums stay exact.
    for (int i = 0; i < frames; ++i) samples[i * 18u] = samples[i * 18u + 3] = 0;

    // The file: RIFF, an extensible "fmt " chunk of 40 bytes (mask 0x3F), "data".
    std::vector<uint8_t> file;
    const auto put = [&](uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) file.push_back(static_cast<uint8_t>(value >> (8 * b)));
    };
    const auto tag = [&](const char* text) { file.insert(file.end(), text, text + 4); };
    tag("RIFF");
    put(4 + 8 + 40 + 8 + static_cast<uint32_t>(samples.size()), 4);
    tag("WAVE");
    tag("fmt ");
    put(40, 4);
    put(0xFFFE, 2), put(channels, 2), put(48000, 4), put(48000 * channels * 3, 4), put(channels * 3, 2), put(24, 2);
    put(22, 2), put(24, 2), put(0x3F, 4);
    // KSDATAFORMAT_SUBTYPE_PCM: {00000001-0000-0010-8000-00AA00389B71}.
    put(WAVE_FORMAT_PCM, 4), put(0x0000, 2), put(0x0010, 2);
    for (uint8_t b : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) file.push_back(b);
    tag("data");
    put(static_cast<uint32_t>(samples.size()), 4);
    file.insert(file.end(), samples.begin(), samples.end());
    const std::string path = testing_support::buildPath("tests/filter/wine_playback_5_1.wav");
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        ASSERT_EQ(file.size(), std::fwrite(file.data(), 1, file.size(), out));
        std::fclose(out);
    }

    test_graph::PlatformGraph platform;
    ASSERT_EQ(S_OK, platform.open());
    IBaseFilter* reader = nullptr;
    IBaseFilter* parser = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&reader)));
    ASSERT_EQ(S_OK, CoCreateInstance(waveParserClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&parser)));
    IFileSourceFilter* source = nullptr;
    ASSERT_EQ(S_OK, reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source)));
    std::wstring widePath(path.begin(), path.end());
    ASSERT_EQ(S_OK, source->Load(widePath.c_str(), nullptr));
    source->Release();

    ambrelink::PluginEntry entry = entryForPlugin("mixer_2_2");
    MadeFilter adapter(entry);
    ASSERT_TRUE(adapter.made());
    test_graph::TestSink* sink = test_graph::TestSink::create();
    IGraphBuilder* graph = platform.graph;
    ASSERT_EQ(S_OK, graph->AddFilter(reader, OLESTR("file")));
    ASSERT_EQ(S_OK, graph->AddFilter(parser, OLESTR("parser")));
    ASSERT_EQ(S_OK, graph->AddFilter(adapter.base, OLESTR("adapter")));
    ASSERT_EQ(S_OK, graph->AddFilter(sink, OLESTR("sink")));

    // A filter's first pin of a direction.
    const auto pinOf = [](IBaseFilter* filter, PIN_DIRECTION wanted) {
        IEnumPins* pins = nullptr;
        IPin* found = nullptr;
        if (FAILED(filter->EnumPins(&pins))) return found;
        for (IPin* pin = nullptr; !found && pins->Next(1, &pin, nullptr) == S_OK;) {
            PIN_DIRECTION direction;
            if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
                found = pin;
            else
                pin->Release();
        }
        pins->Release();
        return found;
    };
    IPin* readerOut = pinOf(reader, PINDIR_OUTPUT);
    IPin* parserIn = pinOf(parser, PINDIR_INPUT);
    ASSERT_TRUE(readerOut && parserIn);
    ASSERT_EQ(S_OK, graph->ConnectDirect(readerOut, parserIn, nullptr));
    IPin* parserOut = pinOf(parser, PINDIR_OUTPUT);
    ASSERT_NE(nullptr, parserOut);
    ASSERT_EQ(S_OK, graph->ConnectDirect(parserOut, adapter->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(adapter->GetPin(1), sink->inputPin(), nullptr));

    // The type as the parser gave it, kept whole.
    EXPECT_EQ(0xFFFE, adapter->waveFormat.wFormatTag);
    EXPECT_EQ(channels, adapter->waveFormat.nChannels);
    EXPECT_EQ(24, adapter->waveFormat.wBitsPerSample);
    EXPECT_EQ(0x3Fu, adapter->waveFormat.channelMask);

    ASSERT_TRUE(SUCCEEDED(platform.control->Run()));
    for (int wait = 0; wait < 1000 && sink->endOfStreamCount() == 0; ++wait) Sleep(10);
    EXPECT_EQ(1, sink->endOfStreamCount());
    const std::vector<BYTE> played = sink->allBytes();
    platform.control->Stop();

    ASSERT_EQ(samples.size(), played.size());
    const auto pcm24 = [](const uint8_t* at) {
        return static_cast<int32_t>((uint32_t(at[0]) << 8) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 24)) >> 8;
    };
    for (int i = 0; i < frames; ++i) {
        const uint8_t* in = &samples[static_cast<size_t>(i) * channels * 3];
        const uint8_t* out = &played[static_cast<size_t>(i) * channels * 3];
        ASSERT_TRUE(std::equal(in + 6, in + 18, out + 6)) << "frame " << i << ": the four channels beyond the pair";
        const float left = pcm24(in) / 8388608.0f, right = pcm24(in + 3) / 8388608.0f;
        for (int c = 0; c < 2; ++c) {
            const float value = 0.5f * (c == 0 ? left : right) + 0.125f * (left + right) + (c + 1) / 1024.0f;
            const int32_t expected = static_cast<int32_t>(std::trunc(static_cast<double>(value) * 8388608.0));
            ASSERT_EQ(expected, pcm24(out + 3 * c)) << "frame " << i << " channel " << c;
        }
    }

    readerOut->Release();
    parserIn->Release();
    parserOut->Release();
    EXPECT_EQ(0u, platform.close({reader, parser, adapter.base, sink}));
    reader->Release();
    parser->Release();
    sink->Release();
}

}  // namespace

