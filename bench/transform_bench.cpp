// The processing call on 512- and 4096-frame buffers in the four sample
// layouts, through the pass-through plug-in, against the plain loops that
// do the same copies. After the usual table a summary gives each layout's
// time as a multiple of its plain loop, with the targets: float stereo
// within 1.3 times, 16-bit within 1.5 times. With --benchmark_repetitions
// the summary uses each case's best repetition.
#include "filter/adapter_filter.h"
#include "filter/create_filter.h"
#include "plain_loops.h"

#include "buffer_sample.h"
#include "test_graph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using ambrelink::AdapterFilter;

struct Layout {
    const char* name;
    WORD formatTag;
    WORD channels;
    size_t frameBytes;
    double target;  // allowed multiple of the plain loop
};

const Layout layouts[] = {
    {"float_stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 8, 1.3},
    {"float_mono", WAVE_FORMAT_IEEE_FLOAT, 1, 4, 0.0},
    {"pcm16_stereo", WAVE_FORMAT_PCM, 2, 4, 1.5},
    {"pcm16_mono", WAVE_FORMAT_PCM, 1, 2, 1.5},
};

const int32_t frameCounts[] = {512, 4096};

// A buffer of a quiet sine in the layout.
std::vector<uint8_t> signal(const Layout& layout, int32_t frames) {
    const size_t samples = static_cast<size_t>(frames) * layout.channels;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * layout.frameBytes);
    for (size_t i = 0; i < samples; ++i) {
        const double value = 0.5 * std::sin(static_cast<double>(i) * 0.01);
        if (layout.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            const float sample = static_cast<float>(value);
            std::memcpy(&bytes[i * 4], &sample, 4);
        } else {
            const int16_t sample = static_cast<int16_t>(value * 32767.0);
            std::memcpy(&bytes[i * 2], &sample, 2);
        }
    }
    return bytes;
}

ambrelink::PluginEntry passthroughEntry() {
    ambrelink::PluginEntry entry{};
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Pass-through");
    std::snprintf(entry.FullPath, sizeof entry.FullPath, "%s", AMBRELINK_PASSTHROUGH_PLUGIN);
    entry.defMidiPort = -1;
    return entry;
}

// A filter in the layout's format with its plug-in switched on, as while a
// graph runs.
class StreamingFilter {
public:
    StreamingFilter(const ambrelink::PluginEntry& entry, const Layout& layout) {
        if (FAILED(ambrelink::createAdapterFilter(entry, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&base))))
            return;
        ambrelink::IAdapterPageLink* link = nullptr;
        base->QueryInterface(ambrelink::IID_IAdapterPageLink, reinterpret_cast<void**>(&link));
        link->AttachPage(nullptr, &filter);
        link->Release();

        const WORD bitsPerSample = layout.formatTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16;
        CMediaType type = test_graph::audioType(layout.formatTag, layout.channels, 44100, bitsPerSample);
        if (filter->CheckInputType(&type) != S_OK) filter = nullptr;
        if (filter) {
            filter->SetMediaType(PINDIR_INPUT, &type);
            filter->StartStreaming();
        }
    }
    ~StreamingFilter() {
        if (filter) filter->StopStreaming();
        if (base) base->Release();
    }
    IBaseFilter* base = nullptr;
    AdapterFilter* filter = nullptr;
};

void transformBenchmark(benchmark::State& state, const Layout& layout, int32_t frames) {
    const ambrelink::PluginEntry entry = passthroughEntry();
    StreamingFilter streaming(entry, layout);
    if (!streaming.filter || !streaming.filter->host) {
        state.SkipWithError("no filter with the pass-through plug-in");
        return;
    }
    std::vector<uint8_t> bytes = signal(layout, frames);
    test_graph::BufferSample sample(bytes);
    streaming.filter->Transform(&sample);  // the plug-in takes this block size
    for (auto _ : state) {
        streaming.filter->Transform(&sample);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void plainLoopBenchmark(benchmark::State& state, const Layout& layout, int32_t frames) {
    std::vector<uint8_t> bytes = signal(layout, frames);
    std::vector<float> interleavedFloats(bytes.size() / 4);
    std::vector<int16_t> interleavedPcm(bytes.size() / 2);
    std::memcpy(layout.formatTag == WAVE_FORMAT_IEEE_FLOAT ? static_cast<void*>(interleavedFloats.data())
                                                           : static_cast<void*>(interleavedPcm.data()),
                bytes.data(), bytes.size());
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (auto _ : state) {
        if (layout.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            if (layout.channels == 2)
                bench::plainFloatStereo(interleavedFloats.data(), left.data(), right.data(), frames);
            else
                bench::plainFloatMono(interleavedFloats.data(), left.data(), right.data(), frames);
        } else {
            if (layout.channels == 2)
                bench::plainPcmStereo(interleavedPcm.data(), left.data(), right.data(), frames);
            else
                bench::plainPcmMono(interleavedPcm.data(), left.data(), right.data(), frames);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

std::string caseName(const Layout& layout, int32_t frames) {
    return std::string(layout.name) + "/" + std::to_string(frames);
}

// The console table, then each Transform time over its plain loop's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions, each case keeps its best run: on a shared machine
    // the fastest repetition is the one least disturbed by other work.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            const double time = run.GetAdjustedRealTime();
            auto known = times.find(name);
            if (known == times.end() || time < known->second) times[name] = time;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nTransform time as a multiple of the plain loop (pass-through plug-in):\n");
        std::printf("%-20s %12s %12s %8s %8s\n", "layout/frames", "Transform", "plain loop", "ratio", "target");
        for (const Layout& layout : layouts) {
            for (int32_t frames : frameCounts) {
                const std::string name = caseName(layout, frames);
                auto transform = times.find("Transform/" + name);
                auto plain = times.find("PlainLoop/" + name);
                if (transform == times.end() || plain == times.end() || plain->second <= 0.0) continue;
                const double ratio = transform->second / plain->second;
                char target[32] = "-";
                if (layout.target > 0.0)
                    std::snprintf(target, sizeof target, "%.1f %s", layout.target, ratio <= layout.target ? "met" : "MISSED");
                std::printf("%-20s %9.0f ns %9.0f ns %8.2f %8s\n", name.c_str(), transform->second, plain->second, ratio,
                            target);
            }
        }
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Layout& layout : layouts) {
        for (int32_t frames : frameCounts) {
            const std::string name = caseName(layout, frames);
            benchmark::RegisterBenchmark(("PlainLoop/" + name).c_str(), plainLoopBenchmark, layout, frames);
            benchmark::RegisterBenchmark(("Transform/" + name).c_str(), transformBenchmark, layout, frames);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
