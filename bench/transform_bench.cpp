// Speed of the processing call, in two tables.
//
// 1. The pass-through plug-in: Transform on 512- and 4096-frame buffers in
//    the sample layouts (16-bit, 24-bit, 32-bit PCM and float, in stereo,
//    mono or six channels) against the plain loops that do the same
//    copies (the memory-bound limit), as a multiple of the plain loop; and
//    the library's conversions alone (split and merge, no Transform around
//    them), which shows how much of the difference is the call's own
//    bookkeeping.
// 2. Real plug-ins: Transform of float stereo buffers through the adapter
//    hosting the plug-in (a) against a bare host on another instance of the
//    same plug-in (b: the plain de-interleave loop, processReplacing, the
//    plain re-interleave loop), and the ratio a/b; beside it a second bare
//    host on a third instance against (b), since two instances of a heavy
//    plug-in can differ by a per cent or two by themselves (where the
//    system put their state), and the bare host's loops on the adapter's
//    own instance and buffers (b1), which leaves out that difference: a/b1
//    is the adapter's own cost and nothing else.
// 3. Automation bookkeeping: Transform of 512-frame float stereo buffers
//    with 64 scheduled parameter changes due in every buffer, against the
//    same without a schedule; and, since the plug-in's own work on a
//    change (a reverb recomputing its filters) is no bookkeeping of ours,
//    the bare host making the same 64 setParameter calls before each
//    buffer on the same instances, which gives the time Transform takes
//    with the changes less the plug-in's part of it.
//
// 4. In process against bridged: Transform of float stereo buffers of 64,
//    512 and 4096 frames through the pass-through and the real plug-ins,
//    with the plug-in in the host's process (a) and in a bridge process of
//    its own (c); c-a is what the bridge adds to a buffer (the target:
//    at most 10 microseconds at 512 frames natively; under Wine reported).
//
// Every pair is timed interleaved (see interleaved_timer.h) and every figure
// is a median over the rounds; a ratio is the median of the ratios within a
// round. Both builds run it: natively with real Debian plug-ins, and built
// for Windows under Wine.
#include "bare_host.h"
#include "filter/adapter_filter.h"
#include "filter/create_filter.h"
#include "filter/channel_conversion.h"
#include "filter/sample_conversion.h"
#include "interleaved_timer.h"
#include "compat/media_params.h"
#include "plain_loops.h"
#include "vsthost/vst_host.h"

#include "buffer_sample.h"
#include "test_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ambrelink::AdapterFilter;

struct Layout {
    const char* name;
    WORD formatTag;
    WORD channels;
    WORD bitsPerSample;
    double target;  // allowed multiple of the plain loop; 0 for none
    size_t sampleBytes() const { return bitsPerSample / 8u; }
    size_t frameBytes() const { return sampleBytes() * channels; }
    // Through the channel conversions rather than the two-channel ones.
    bool multichannel() const { return bitsPerSample == 24 || (bitsPerSample == 32 && formatTag == WAVE_FORMAT_PCM); }
};

#ifdef _WIN32
constexpr double pcm16Target = 1.2;
#else
constexpr double pcm16Target = 1.1;
#endif
const Layout layouts[] = {
    {"float_stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 32, 1.0},
    {"float_mono", WAVE_FORMAT_IEEE_FLOAT, 1, 32, 0.0},
    {"pcm16_stereo", WAVE_FORMAT_PCM, 2, 16, pcm16Target},
    {"pcm16_mono", WAVE_FORMAT_PCM, 1, 16, pcm16Target},
    {"pcm24_stereo", WAVE_FORMAT_PCM, 2, 24, 1.1},
    {"pcm24_6ch", WAVE_FORMAT_PCM, 6, 24, 1.1},
    {"pcm32_stereo", WAVE_FORMAT_PCM, 2, 32, 1.1},
    {"pcm32_6ch", WAVE_FORMAT_PCM, 6, 32, 1.1},
};
const Layout& floatStereo = layouts[0];

const int32_t frameCounts[] = {512, 4096};

// The adapter on a real plug-in must cost no more than the bare host.
constexpr double realPluginTarget = 1.00;

// Automation: 64 changes due in each buffer may add at most 5 %.
constexpr int32_t automationFrames = 512;
constexpr int32_t pointsPerBuffer = 64;
constexpr int32_t scheduledBuffers = 64;  // also the cap on the calls in one batch
constexpr double automationTarget = 1.05;

// Real Debian plug-ins of different weight (dpf-plugins-vst): a three-band
// equaliser, two reverbs of the Max-Gen ports and MVerb.
const char* const debianPluginFolder = "/usr/lib/vst";
const char* const debianPlugins[] = {"3BandEQ-vst.so", "MaFreeverb-vst.so", "MaGigaverb-vst.so", "MVerb-vst.so"};

// One of our own test plug-ins, by the path the build gave it.
std::string testPluginPath(const char* built) {
    std::string path = built;
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
    path = "Z:" + path;
#endif
    return path;
}

std::string passthroughPath() {
    return testPluginPath(AMBRELINK_PASSTHROUGH_PLUGIN);
}

// A buffer of a quiet sine in the layout.
std::vector<uint8_t> signal(const Layout& layout, int32_t frames) {
    const size_t samples = static_cast<size_t>(frames) * layout.channels;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * layout.frameBytes());
    for (size_t i = 0; i < samples; ++i) {
        const double value = 0.5 * std::sin(static_cast<double>(i) * 0.01);
        if (layout.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            const float sample = static_cast<float>(value);
            std::memcpy(&bytes[i * 4], &sample, 4);
        } else {
            // Full scale of the sample size; 24-bit samples in three bytes.
            const int32_t sample = static_cast<int32_t>(value * std::ldexp(1.0, layout.bitsPerSample - 1));
            std::memcpy(&bytes[i * layout.sampleBytes()], &sample, layout.sampleBytes());
        }
    }
    return bytes;
}

// A filter on the plug-in in the layout's format with its plug-in switched
// on, as while a graph runs.
class StreamingFilter {
public:
    StreamingFilter(const std::string& pluginPath, const Layout& layout, bool bridged = false) {
        ambrelink::PluginEntry entry{};
        std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Benchmark");
        std::snprintf(entry.FullPath, sizeof entry.FullPath, "%s", pluginPath.c_str());
        entry.defMidiPort = -1;
        entry.bridge = bridged ? 1 : 0;
        this->entry = entry;
        if (FAILED(ambrelink::createAdapterFilter(this->entry, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&base))))
            return;
        ambrelink::IAdapterPageLink* link = nullptr;
        base->QueryInterface(ambrelink::IID_IAdapterPageLink, reinterpret_cast<void**>(&link));
        link->AttachPage(nullptr, &filter);
        link->Release();

        CMediaType type = test_graph::audioType(layout.formatTag, layout.channels, 44100, layout.bitsPerSample);
        if (filter->CheckInputType(&type) != S_OK || !filter->host || !filter->host->isLoaded() ||
            filter->host->isBridged() != bridged) {
            filter = nullptr;
            return;
        }
        filter->SetMediaType(PINDIR_INPUT, &type);
        filter->StartStreaming();
    }
    ~StreamingFilter() {
        if (filter) filter->StopStreaming();
        if (base) base->Release();
    }
    StreamingFilter(const StreamingFilter&) = delete;
    StreamingFilter& operator=(const StreamingFilter&) = delete;

    AdapterFilter* filter = nullptr;
    IBaseFilter* base = nullptr;

private:
    ambrelink::PluginEntry entry;  // the filter keeps a pointer to it
};

// Where a case works: an interleaved host buffer and the channel arrays
// (left and right are the first two).
struct Buffers {
    uint8_t* bytes;
    float* left;
    float* right;
    float* const* channels;
};

// The value of change p in buffer b of the automation schedule.
float scheduledValue(int32_t b, int32_t p) {
    return static_cast<float>((b * pointsPerBuffer + p) % 100) / 100.0f;
}

// One buffer through the adapter's Transform, in place.
class TransformCase {
public:
    TransformCase(const std::string& pluginPath, const Layout& layout, int32_t frames, bool bridged = false)
        : streaming(pluginPath, layout, bridged), bytes(signal(layout, frames)), sample(bytes) {}
    bool ok() const { return streaming.filter != nullptr; }
    void run() { streaming.filter->Transform(&sample); }
    // The host buffer and the filter's work buffers, for the cases timed
    // against this one to run on the same memory.
    Buffers buffers() {
        return {bytes.data(), streaming.filter->leftBuffer, streaming.filter->rightBuffer, streaming.filter->channelList};
    }
    // The adapter's own instance of the plug-in, open and switched on.
    AEffect* instance() { return const_cast<AEffect*>(streaming.filter->host->plugin()); }
    int32_t parameterCount() { return std::max(1, streaming.filter->host->getNumParams()); }
    // A new run of the graph: the schedule plays again from its start.
    void restartStreaming() {
        streaming.filter->StopStreaming();
        streaming.filter->StartStreaming();
    }
    // Through the host's interface: pointsPerBuffer changes in each of the
    // first `buffers` buffers of a run, spread over the buffer, cycling
    // through the plug-in's parameters.
    bool scheduleChanges(int32_t frames, int32_t buffers) {
        IMediaParams* params = nullptr;
        if (FAILED(streaming.base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&params)))) return false;
        const int32_t parameters = parameterCount();
        const double bufferUnits = 1e7 * frames / 44100.0;
        bool ok = true;
        for (int32_t b = 0; b < buffers && ok; ++b) {
            for (int32_t p = 0; p < pointsPerBuffer && ok; ++p) {
                MP_ENVELOPE_SEGMENT segment = {};
                segment.rtEnd = static_cast<REFERENCE_TIME>(bufferUnits * (b + (p + 0.5) / pointsPerBuffer));
                segment.rtStart = segment.rtEnd;
                segment.valEnd = segment.valStart = scheduledValue(b, p);
                segment.iCurve = MP_CURVE_JUMP;
                ok = SUCCEEDED(params->AddEnvelope(static_cast<DWORD>(p % parameters), 1, &segment));
            }
        }
        params->Release();
        return ok;
    }

private:
    StreamingFilter streaming;
    std::vector<uint8_t> bytes;
    test_graph::BufferSample sample;
};

// The plain loop of the layout, on the buffers of the Transform case it is
// timed against: the same host buffer (as typed samples) and the filter's
// work buffers as its channel arrays. With buffers of their own the cases
// would differ in where the heap put them, which alone moves a loop of this
// size by tens of per cent between runs (addresses 4 KiB apart in their low
// bits make loads wait for unrelated stores).
class PlainLoopCase {
public:
    PlainLoopCase(const Layout& layout, int32_t frames, Buffers buffers)
        : layout(layout), frames(frames), buffers(buffers) {}
    void run() {
        float* const floats = reinterpret_cast<float*>(buffers.bytes);
        int16_t* const pcm = reinterpret_cast<int16_t*>(buffers.bytes);
        if (layout.bitsPerSample == 24) {
            bench::plainPcm24(buffers.bytes, buffers.channels, layout.channels, frames);
        } else if (layout.multichannel()) {
            bench::plainPcm32(reinterpret_cast<int32_t*>(buffers.bytes), buffers.channels, layout.channels, frames);
        } else if (layout.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            if (layout.channels == 2)
                bench::plainFloatStereo(floats, buffers.left, buffers.right, frames);
            else
                bench::plainFloatMono(floats, buffers.left, buffers.right, frames);
        } else {
            if (layout.channels == 2)
                bench::plainPcmStereo(pcm, buffers.left, buffers.right, frames);
            else
                bench::plainPcmMono(pcm, buffers.left, buffers.right, frames);
        }
    }

private:
    const Layout& layout;
    int32_t frames;
    Buffers buffers;
};

// The library's own split and merge of the layout (the form the processor
// gets), on the same buffers.
class ConversionCase {
public:
    ConversionCase(const Layout& layout, int32_t frames, Buffers buffers)
        : frames(frames), channels(layout.channels), buffers(buffers) {
        if (layout.multichannel()) {
            const ambrelink::ChannelConversions& forms = ambrelink::activeChannelConversions();
            const int type = static_cast<int>(layout.bitsPerSample == 24 ? ambrelink::SampleType::pcm24
                                                                         : ambrelink::SampleType::pcm32);
            channelSplit = forms.split[type];
            channelMerge = forms.merge[type];
            return;
        }
        const ambrelink::SampleConversions& forms = ambrelink::activeConversions();
        const bool stereo = layout.channels == 2;
        if (layout.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            split = stereo ? forms.floatStereoToChannels : forms.floatMonoToChannels;
            merge = stereo ? forms.channelsToFloatStereo : forms.channelsToFloatMono;
        } else {
            split = stereo ? forms.pcmStereoToChannels : forms.pcmMonoToChannels;
            merge = stereo ? forms.channelsToPcmStereo : forms.channelsToPcmMono;
        }
    }
    void run() {
        if (channelSplit) {
            channelSplit(buffers.bytes, buffers.channels, channels, frames);
            channelMerge(buffers.bytes, buffers.channels, channels, frames);
            return;
        }
        split(buffers.bytes, buffers.left, buffers.right, frames);
        merge(buffers.bytes, buffers.left, buffers.right, frames);
    }

private:
    int32_t frames;
    int32_t channels;
    Buffers buffers;
    ambrelink::SampleConversions::Split split = nullptr;
    ambrelink::SampleConversions::Merge merge = nullptr;
    ambrelink::ChannelConversions::Split channelSplit = nullptr;
    ambrelink::ChannelConversions::Merge channelMerge = nullptr;
};

// The bare host on float stereo buffers, in place: on an instance and a
// buffer of its own, or on a Transform case's instance and buffers.
class BareHostCase {
public:
    BareHostCase(const std::string& pluginPath, int32_t frames) : host(pluginPath, frames) {
        const std::vector<uint8_t> bytes = signal(floatStereo, frames);
        ownBuffer.resize(bytes.size() / 4);
        std::memcpy(ownBuffer.data(), bytes.data(), bytes.size());
        interleaved = ownBuffer.data();
    }
    BareHostCase(TransformCase& adapter, int32_t frames)
        : host(adapter.instance(), frames, adapter.buffers().left, adapter.buffers().right),
          interleaved(reinterpret_cast<float*>(adapter.buffers().bytes)) {
        // The schedule as a host keeps its automation data, ready to send;
        // a host sends no change for a parameter the plug-in does not have.
        const int32_t parameters = adapter.parameterCount();
        const int32_t existing = adapter.instance()->numParams;
        for (int32_t b = 0; b < scheduledBuffers; ++b) {
            scheduleStarts.push_back(schedule.size());
            for (int32_t p = 0; p < pointsPerBuffer; ++p)
                if (p % parameters < existing) schedule.push_back({p % parameters, scheduledValue(b, p)});
        }
        scheduleStarts.push_back(schedule.size());
    }
    bool ok() const { return host.ok(); }
    const std::string& problem() const { return host.problem(); }
    void run() { host.process(interleaved); }

    // One buffer with the changes the automation schedule has due in it,
    // sent the plainest way (setParameter calls, then the buffer).
    void runWithScheduledChanges() {
        const size_t first = scheduleStarts[static_cast<size_t>(buffer)];
        host.setParameters(schedule.data() + first, static_cast<int32_t>(scheduleStarts[buffer + 1] - first));
        host.process(interleaved);
        buffer = (buffer + 1) % scheduledBuffers;
    }
    void restartSchedule() { buffer = 0; }

private:
    bench::BareHost host;
    std::vector<float> ownBuffer;
    float* interleaved = nullptr;
    std::vector<bench::BareHost::Change> schedule;
    std::vector<size_t> scheduleStarts;  // where each buffer's changes start in it, and the end
    int32_t buffer = 0;                  // the schedule's next buffer
};

std::string verdict(double ratio, double target) {
    if (target <= 0.0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %s", target, ratio <= target ? "met" : "MISSED");
    return text;
}

void passThroughTable(const bench::TimerSettings& settings) {
    std::printf("Transform time as a multiple of the plain loop (pass-through plug-in; medians of %d interleaved rounds),\n"
                "and the conversions alone (%s form; %s for 24- and 32-bit PCM) against the same loop:\n",
                settings.rounds, ambrelink::activeConversions().name, ambrelink::activeChannelConversions().name);
    std::printf("%-20s %12s %12s %12s %8s %12s %12s\n", "layout/frames", "Transform", "conversions", "plain loop", "ratio",
                "target", "conv. ratio");
    for (const Layout& layout : layouts) {
        for (int32_t frames : frameCounts) {
            const std::string name = std::string(layout.name) + "/" + std::to_string(frames);
            TransformCase transform(passthroughPath(), layout, frames);
            if (!transform.ok()) {
                std::printf("%-20s no filter with the pass-through plug-in\n", name.c_str());
                continue;
            }
            ConversionCase conversions(layout, frames, transform.buffers());
            PlainLoopCase plain(layout, frames, transform.buffers());
            const std::vector<bench::CaseTimes> times = bench::timeInterleaved(
                {[&] { transform.run(); }, [&] { conversions.run(); }, [&] { plain.run(); }}, settings);
            const double ratio = bench::medianRatio(times[0], times[2]);
            std::printf("%-20s %9.0f ns %9.0f ns %9.0f ns %8.3f %12s %12.3f\n", name.c_str(), times[0].median(),
                        times[1].median(), times[2].median(), ratio, verdict(ratio, layout.target).c_str(),
                        bench::medianRatio(times[1], times[2]));
            std::fflush(stdout);
        }
    }
}

// The median over the rounds of a figure formed from each round's times.
double medianOverRounds(const std::vector<bench::CaseTimes>& times, const std::function<double(size_t)>& figure) {
    std::vector<double> perRound;
    for (size_t round = 0; round < times[0].perRound.size(); ++round) perRound.push_back(figure(round));
    return bench::median(perRound);
}

void realPluginTable(const std::vector<std::string>& plugins, const bench::TimerSettings& settings) {
    if (plugins.empty()) return;
    std::printf("\nFloat stereo through real plug-ins: (a) Transform through the adapter, (b) a bare host on another\n"
                "instance (plain loops and processReplacing); medians of %d interleaved rounds. b2/b times a second\n"
                "bare host (a third instance) against (b): how far two instances of the plug-in differ by themselves,\n"
                "the noise floor a/b is read against. b1 is the bare host's loops and processReplacing on the adapter's\n"
                "own instance and buffers, so a/b1 leaves that difference out, and a-b1 is what the adapter adds to a\n"
                "buffer (negative: what it saves):\n",
                settings.rounds);
    std::printf("%-20s %6s %12s %12s %7s %11s %7s %12s %7s %11s %9s\n", "plug-in", "frames", "(a) adapter", "(b) bare",
                "a/b", "target", "b2/b", "(b1) same", "a/b1", "target", "a-b1");
    for (const std::string& path : plugins) {
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        for (int32_t frames : frameCounts) {
            BareHostCase bare(path, frames);
            if (!bare.ok()) {
                std::printf("%-20s %6d skipped: %s\n", name.c_str(), frames, bare.problem().c_str());
                continue;
            }
            TransformCase adapter(path, floatStereo, frames);
            if (!adapter.ok()) {
                std::printf("%-20s %6d skipped: the adapter did not load it\n", name.c_str(), frames);
                continue;
            }
            BareHostCase secondBare(path, frames);
            BareHostCase sameInstance(adapter, frames);
            if (!secondBare.ok() || !sameInstance.ok()) {
                std::printf("%-20s %6d skipped: %s\n", name.c_str(), frames,
                            (secondBare.ok() ? sameInstance : secondBare).problem().c_str());
                continue;
            }
            const std::vector<bench::CaseTimes> times = bench::timeInterleaved(
                {[&] { adapter.run(); }, [&] { bare.run(); }, [&] { secondBare.run(); }, [&] { sameInstance.run(); }},
                settings);
            const double ratio = bench::medianRatio(times[0], times[1]);
            const double sameRatio = bench::medianRatio(times[0], times[3]);
            const double added =
                medianOverRounds(times, [&](size_t r) { return times[0].perRound[r] - times[3].perRound[r]; });
            std::printf("%-20s %6d %9.0f ns %9.0f ns %7.3f %11s %7.3f %9.0f ns %7.3f %11s %6.0f ns\n", name.c_str(),
                        frames, times[0].median(), times[1].median(), ratio, verdict(ratio, realPluginTarget).c_str(),
                        bench::medianRatio(times[2], times[1]), times[3].median(), sameRatio,
                        verdict(sameRatio, realPluginTarget).c_str(), added);
            std::fflush(stdout);
        }
    }
}

void automationTable(const std::vector<std::string>& plugins, const bench::TimerSettings& baseSettings) {
    bench::TimerSettings settings = baseSettings;
    settings.maxCallsPerBatch = scheduledBuffers;
    std::printf("\nAutomation bookkeeping, float stereo, %d frames: (a) Transform with %d scheduled changes due in every\n"
                "buffer, (a0) the same without a schedule (nothing in the MIDI queue), and a bare host on the same two\n"
                "instances and buffers, (b) making the same %d setParameter calls before each buffer and (b0) making\n"
                "none; b-b0 is the plug-in's own work on the changes, so (a-(b-b0))/a0 is what our bookkeeping adds,\n"
                "and (a-a0-(b-b0))/%d our cost per change; medians of %d interleaved rounds:\n",
                automationFrames, pointsPerBuffer, pointsPerBuffer, pointsPerBuffer, settings.rounds);
    std::printf("%-20s %11s %11s %7s %11s %11s %11s %12s %11s %10s\n", "plug-in", "(a)", "(a0)", "a/a0", "target", "(b)",
                "(b0)", "(a-b+b0)/a0", "target", "ours/chg");
    for (const std::string& path : plugins) {
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        TransformCase automated(path, floatStereo, automationFrames);
        TransformCase plain(path, floatStereo, automationFrames);
        if (!automated.ok() || !plain.ok() || !automated.scheduleChanges(automationFrames, scheduledBuffers)) {
            std::printf("%-20s skipped: no filter with a schedule on it\n", name.c_str());
            continue;
        }
        BareHostCase bareChanging(automated, automationFrames);
        BareHostCase bare(plain, automationFrames);
        if (!bareChanging.ok() || !bare.ok()) {
            std::printf("%-20s skipped: %s\n", name.c_str(), bare.problem().c_str());
            continue;
        }
        const std::vector<bench::CaseTimes> times = bench::timeInterleaved(
            {{[&] { automated.run(); }, [&] { automated.restartStreaming(); }},
             {[&] { plain.run(); }, [&] { plain.restartStreaming(); }},
             {[&] { bareChanging.runWithScheduledChanges(); }, [&] { bareChanging.restartSchedule(); }},
             {[&] { bare.run(); }, {}}},
            settings);
        const auto round = [&](size_t c, size_t r) { return times[c].perRound[r]; };
        const double ratio = bench::medianRatio(times[0], times[1]);
        const double ours = medianOverRounds(
            times, [&](size_t r) { return (round(0, r) - round(2, r) + round(3, r)) / round(1, r); });
        const double perChange = medianOverRounds(times, [&](size_t r) {
            return (round(0, r) - round(1, r) - round(2, r) + round(3, r)) / pointsPerBuffer;
        });
        std::printf("%-20s %8.0f ns %8.0f ns %7.3f %11s %8.0f ns %8.0f ns %12.3f %11s %7.1f ns\n", name.c_str(),
                    times[0].median(), times[1].median(), ratio, verdict(ratio, automationTarget).c_str(),
                    times[2].median(), times[3].median(), ours, verdict(ours, automationTarget).c_str(), perChange);
        std::fflush(stdout);
    }
}

#ifdef _WIN32
constexpr double bridgeTarget = 0.0;  // under Wine: reported only
#else
constexpr double bridgeTarget = 10000.0;  // nanoseconds added per buffer at 512 frames
#endif

void bridgeTable(const std::vector<std::string>& plugins, const bench::TimerSettings& settings) {
    std::printf("\nIn process against bridged, float stereo: (a) Transform with the plug-in in this process, (c) the\n"
                "same with it in a bridge process of its own; c-a is what the bridge adds to a buffer, target %s at\n"
                "512 frames; medians of %d interleaved rounds:\n",
                bridgeTarget > 0 ? "10 us" : "none (reported)", settings.rounds);
    std::printf("%-20s %6s %13s %13s %7s %11s %12s\n", "plug-in", "frames", "(a) in proc.", "(c) bridged", "c/a",
                "c-a", "target");
    std::vector<std::string> all = {passthroughPath()};
    all.insert(all.end(), plugins.begin(), plugins.end());
    for (const std::string& path : all) {
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        for (int32_t frames : {64, 512, 4096}) {
            TransformCase here(path, floatStereo, frames);
            TransformCase bridged(path, floatStereo, frames, true);
            if (!here.ok() || !bridged.ok()) {
                std::printf("%-20s %6d skipped: the adapter did not load it %s\n", name.c_str(), frames,
                            here.ok() ? "bridged" : "in process");
                continue;
            }
            const std::vector<bench::CaseTimes> times =
                bench::timeInterleaved({[&] { here.run(); }, [&] { bridged.run(); }}, settings);
            const double added =
                medianOverRounds(times, [&](size_t r) { return times[1].perRound[r] - times[0].perRound[r]; });
            std::string verdictText = "-";
            if (frames == 512 && bridgeTarget > 0) verdictText = added <= bridgeTarget ? "10 us met" : "10 us MISSED";
            std::printf("%-20s %6d %10.0f ns %10.0f ns %7.2f %8.0f ns %12s\n", name.c_str(), frames, times[0].median(),
                        times[1].median(), bench::medianRatio(times[1], times[0]), added, verdictText.c_str());
            std::fflush(stdout);
        }
    }
}

std::vector<std::string> defaultPlugins() {
    std::vector<std::string> found;
#ifndef _WIN32
    for (const char* name : debianPlugins) {
        const std::string path = std::string(debianPluginFolder) + "/" + name;
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fclose(file);
            found.push_back(path);
        } else {
            std::printf("(%s is not installed: its row is left out)\n", path.c_str());
        }
    }
#endif
    return found;
}

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: transform_bench [--rounds N] [--batch-ms MS] [--plugin PATH]... [--no-plugins] [--plugins-only]\n"
                 "                       [--no-automation] [--no-bridge] [--bridge-only]\n"
                 "  --rounds N      interleaved rounds per pair (default 31)\n"
                 "  --batch-ms MS   length of one timed batch in milliseconds (default 2)\n"
                 "  --plugin PATH   a plug-in for the real plug-in table (repeatable; replaces the default list:\n"
                 "                  Debian's 3BandEQ, MaFreeverb, MaGigaverb and MVerb natively, none on Windows)\n"
                 "  --no-plugins    only the pass-through table\n"
                 "  --plugins-only  only the real plug-in table\n"
                 "  --no-automation leave out the automation table (pass-through, gain and the real plug-ins)\n"
                 "  --no-bridge     leave out the table of in process against bridged\n"
                 "  --bridge-only   only that table (the pass-through and the real plug-ins)\n");
}

bool parseNumber(const char* text, double low, double high, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    bench::TimerSettings settings;
    std::vector<std::string> plugins;
    bool pluginsGiven = false, passThrough = true, realPlugins = true, automation = true, bridge = true;
    bool bridgeOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        double value = 0.0;
        if (option == "--help" || option == "-h") {
            usage(stdout);
            return 0;
        } else if (option == "--rounds" && hasValue && parseNumber(argv[i + 1], 1, 100000, value)) {
            settings.rounds = static_cast<int>(value);
            ++i;
        } else if (option == "--batch-ms" && hasValue && parseNumber(argv[i + 1], 0.01, 10000, value)) {
            settings.batchSeconds = value / 1000.0;
            ++i;
        } else if (option == "--plugin" && hasValue) {
            plugins.push_back(argv[++i]);
            pluginsGiven = true;
        } else if (option == "--no-plugins") {
            realPlugins = false;
        } else if (option == "--plugins-only") {
            passThrough = false;
            automation = false;
        } else if (option == "--no-automation") {
            automation = false;
        } else if (option == "--no-bridge") {
            bridge = false;
        } else if (option == "--bridge-only") {
            bridgeOnly = true;
        } else {
            std::fprintf(stderr, "transform_bench: bad option or value: %s\n", option.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (!pluginsGiven && realPlugins) plugins = defaultPlugins();
    // The bridge program is beside the product library, not beside us.
    if (!std::getenv("AMBRELINK_BRIDGE_DIR")) {
#ifdef _WIN32
        _putenv_s("AMBRELINK_BRIDGE_DIR", testPluginPath(AMBRELINK_BRIDGE_FOLDER).c_str());
#else
        setenv("AMBRELINK_BRIDGE_DIR", AMBRELINK_BRIDGE_FOLDER, 1);
#endif
    }
    if (bridgeOnly) {
        bridgeTable(realPlugins ? plugins : std::vector<std::string>{}, settings);
        return 0;
    }
    if (passThrough) passThroughTable(settings);
    if (realPlugins) realPluginTable(plugins, settings);
    if (automation) {
        // The pass-through has no parameters (what is left is walking the
        // schedule); the gain has two and does next to nothing with a change.
        std::vector<std::string> automated = {passthroughPath(), testPluginPath(AMBRELINK_GAIN_PLUGIN)};
        if (realPlugins) automated.insert(automated.end(), plugins.begin(), plugins.end());
        automationTable(automated, settings);
    }
    if (bridge) bridgeTable(realPlugins ? plugins : std::vector<std::string>{}, settings);
    return 0;
}
