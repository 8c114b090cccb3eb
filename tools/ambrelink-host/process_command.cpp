#include "process_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter_session.h"
#include "com_text.h"
#include "audio_file.h"
#include "filter_report.h"
#include "media_parameters.h"
#include "pending_output.h"
#include "plugin_check.h"
#include "saved_state.h"
#include "stream_report.h"
#include "wave_media_type.h"

namespace ambrelink_host {
namespace {

constexpr REFERENCE_TIME unitsPerSecond = 10000000;  // DirectShow times count 100 ns

REFERENCE_TIME streamTime(int64_t frame, int sampleRate) {
    return static_cast<REFERENCE_TIME>(frame) * unitsPerSecond / sampleRate;
}

// Applies --param through the filter's IMediaParams where it answers, and
// says plainly what cannot be applied.
bool applySettings(IBaseFilter* filter, const ProcessOptions& options, const FilterFaces& faces) {
    if (!options.parameters.empty()) {
        if (faces.mediaParams) {
            std::string error;
            if (!setParameters(filter, options.parameters, error)) {
                std::fprintf(stderr, "ambrelink-host: %s\n", error.c_str());
                return false;
            }
            for (const ParameterSetting& setting : options.parameters)
                std::printf("set parameter %d to %.4f\n", setting.index, static_cast<double>(setting.value));
        } else {
            std::printf("note: --param is not supported: the filter does not answer IMediaParams; the "
                        "parameters keep their values\n");
        }
    }
    if (options.program)
        std::printf("note: --program is not supported: an effect filter offers no COM interface that "
                    "selects programs; the plug-in keeps its current program\n");
    if (!options.automation.empty()) {
        std::string error;
        if (!scheduleChanges(filter, options.automation, error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "ambrelink-host: %s\n", error.c_str());
            return false;
        }
        for (const AutomationSetting& setting : options.automation)
            std::printf("scheduled parameter %d to %.4f at %.3f s\n", setting.index, static_cast<double>(setting.value),
                        setting.seconds);
    }
    return true;
}

// Receives the processed buffers into the output file and notes whether
// any of them differs from what went in.
struct OutputCollector {
    AudioWriter* writer = nullptr;
    int bytesPerFrame = 0;  // of the samples in the graph
    const std::vector<uint8_t>* currentInput = nullptr;
    long currentInputBytes = 0;
    bool changed = false;
    bool partialFrames = false;

    bool consume(const BYTE* data, long bytes) {
        if (bytes != currentInputBytes || std::memcmp(data, currentInput->data(), static_cast<size_t>(bytes)) != 0)
            changed = true;
        if (bytes % bytesPerFrame != 0) partialFrames = true;
        if (!writer) return false;
        return writer->write(data, bytes / bytesPerFrame);
    }
};

std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The file's first `outChannels` channels of each frame, and silence for
// those it lacks.
void takeChannels(const uint8_t* in, int inChannels, uint8_t* out, int outChannels, int sampleBytes, int64_t frames) {
    const size_t inFrame = static_cast<size_t>(inChannels) * sampleBytes;
    const size_t outFrame = static_cast<size_t>(outChannels) * sampleBytes;
    const size_t kept = static_cast<size_t>(std::min(inChannels, outChannels)) * sampleBytes;
    for (int64_t i = 0; i < frames; ++i) {
        std::memcpy(out + outFrame * i, in + inFrame * i, kept);
        std::memset(out + outFrame * i + kept, 0, outFrame - kept);
    }
}

// The samples as the stream carries them: the file's, in the channel count
// asked for.
AudioFormat streamFormatOf(const AudioFormat& file, const ProcessOptions& options) {
    AudioFormat format = file;
    if (!options.channels || *options.channels == file.channels) return format;
    format.channels = *options.channels;
    if (format.extensible) format.channelMask = defaultChannelMask(format.channels);
    return format;
}

// Runs the graph, pushes the whole file through it in buffers of
// `blockFrames` frames, ends the stream and stops the graph.
bool streamFile(AdapterSession& session, AudioReader& reader, const AudioFormat& streamFormat, int blockFrames,
                std::vector<uint8_t>& block, OutputCollector& collector, StreamTotals& totals, std::string& error) {
    const AudioFormat& fileFormat = reader.format();
    const bool otherChannels = streamFormat.channels != fileFormat.channels;
    // The file's frames, where the stream carries another channel count.
    std::vector<uint8_t> fileBlock;
    if (otherChannels)
        fileBlock.resize(static_cast<size_t>(blockFrames) * static_cast<size_t>(fileFormat.bytesPerFrame()));
    const auto started = std::chrono::steady_clock::now();
    if (!session.run(error)) return false;
    ProgressLine progress(reader.frameCount(), streamFormat.sampleRate);
    for (;;) {
        int64_t frames = reader.read(otherChannels ? fileBlock.data() : block.data(), blockFrames);
        if (frames > 0 && otherChannels)
            takeChannels(fileBlock.data(), fileFormat.channels, block.data(), streamFormat.channels,
                         fileFormat.bitsPerSample / 8, frames);
        if (frames < 0) {
            error = "cannot read the input file";
            return false;
        }
        if (frames == 0) break;
        collector.currentInputBytes = static_cast<long>(frames * streamFormat.bytesPerFrame());
        HRESULT hr = session.source().deliver(block.data(), collector.currentInputBytes,
                                              streamTime(totals.frames, streamFormat.sampleRate),
                                              streamTime(totals.frames + frames, streamFormat.sampleRate),
                                              totals.buffers == 0);
        if (session.sink().consumerFailed()) {
            error = "cannot write the output file";
            return false;
        }
        if (hr != S_OK) {
            error = "delivering buffer " + std::to_string(totals.buffers) + " failed (" + resultText(hr) + ")";
            return false;
        }
        totals.frames += frames;
        ++totals.buffers;
        progress.update(totals.frames);
        // The adapter's idle timer (which reports a plug-in that crashed)
        // runs on this thread, as on a host's window thread.
        session.pumpMessages();
    }
    HRESULT endResult = session.source().deliverEndOfStream();
    if (!session.stop(error)) return false;
    totals.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Everything sent must have come out, exactly once, and the end too.
    SinkFilter& sink = session.sink();
    if (FAILED(endResult) || !sink.endOfStreamSeen()) {
        error = "the end of the stream did not reach the host's sink (" + resultText(endResult) + ")";
        return false;
    }
    const int64_t bytes = totals.frames * streamFormat.bytesPerFrame();
    if (sink.samplesReceived() != totals.buffers || sink.bytesReceived() != bytes) {
        error = "the adapter delivered " + std::to_string(sink.samplesReceived()) + " of " +
                std::to_string(totals.buffers) + " buffers (" + std::to_string(sink.bytesReceived()) + " of " +
                std::to_string(bytes) + " bytes)";
        return false;
    }
    if (sink.timesWereBroken()) std::printf("warning: the buffers reached the sink with broken stream times\n");
    if (collector.partialFrames) std::printf("warning: a buffer reached the sink with a partial frame\n");
    return true;
}

void printSummary(const StreamTotals& totals, int blockFrames, int sampleRate, bool changed) {
    printProcessedLine(totals, blockFrames, sampleRate);
    if (totals.frames > 0 && !changed)
        std::printf("note: the output is identical to the input: the plug-in left the audio unchanged\n");
}

}  // namespace

int runProcessCommand(const ProcessOptions& options) {
    std::string error;
    std::unique_ptr<AudioReader> reader = openAudioFile(options.inputPath, error);
    if (!reader) return fail(error);
    const AudioFormat& format = reader->format();
    if (format.encoding == SampleEncoding::Other)
        return fail(options.inputPath + ": " + describeFormat(format) +
                    " is not supported; ambrelink-host processes 16-, 24- and 32-bit PCM and 32- and 64-bit float "
                    "WAV files");
    const AudioFormat streamFormat = streamFormatOf(format, options);
    const bool registered = !options.classId.empty();
    if (!registered && !checkPluginLibrary(options.pluginPath, error)) return fail(error);
    std::string libraryPath = options.libraryPath.empty() ? defaultAdapterLibraryPath() : options.libraryPath;
    const std::string& plugin = registered ? options.classId : options.pluginPath;

    AdapterSession session;
    bool opened = registered ? session.openRegistered(options.classId, error)
                             : session.open(libraryPath, options.pluginPath, error);
    size_t messagesReported = 0;
    bool adapterComplained = reportAdapterMessages(session, messagesReported);
    if (!opened) return fail(error);
    if (adapterComplained) return fail("the adapter could not load the plug-in " + plugin);
    PluginTraits traits;
    if (!registered && probePlugin(options.pluginPath, traits) && traits.instrument && traits.inputs <= 0)
        return giveUp(session, messagesReported,
                      options.pluginPath + " is an instrument without audio inputs: it has nothing to process; "
                                           "play a MIDI file through it with render");

    if (registered)
        std::printf("made the registered filter %s with CoCreateInstance\n", plugin.c_str());
    else
        std::printf("loaded %s through %s\n", plugin.c_str(), libraryPath.c_str());
    // The state first, as a host restores its project; explicit settings then
    // go on top of it.
    if (!options.loadStatePath.empty()) {
        if (!loadState(session.filter(), options.loadStatePath, error))
            return giveUp(session, messagesReported, error);
        std::printf("restored the plug-in's state from %s\n", options.loadStatePath.c_str());
    }
    FilterFaces faces = reportFilter(session.filter(), stdout);
    if (!applySettings(session.filter(), options, faces)) return giveUp(session, messagesReported, "");

    OutputCollector collector;
    std::vector<uint8_t> block(static_cast<size_t>(options.blockFrames) *
                               static_cast<size_t>(streamFormat.bytesPerFrame()));
    collector.bytesPerFrame = streamFormat.bytesPerFrame();
    collector.currentInput = &block;
    CMediaType type;
    makeWaveMediaType(streamFormat, type);
    if (!session.connect(type, static_cast<long>(block.size()),
                         [&collector](const BYTE* data, long bytes) { return collector.consume(data, bytes); },
                         error)) {
        if (error.find("VFW_E_TYPE_NOT_ACCEPTED") != std::string::npos)
            return giveUp(session, messagesReported,
                          "the adapter does not accept " + describeFormat(streamFormat) + " (" + error + ")");
        return giveUp(session, messagesReported, error);
    }

    // Created only once the adapter has taken the format, beside the output
    // file, which it replaces only when the run succeeds.
    PendingOutput pending(options.outputPath);
    std::unique_ptr<AudioWriter> writer = createAudioFile(pending.writingPath(), streamFormat, error);
    if (!writer) return giveUp(session, messagesReported, error);
    collector.writer = writer.get();
    std::printf("input:  %s, %s%s, %lld frames (%.2f s)\n", options.inputPath.c_str(), describeFormat(format).c_str(),
                format.extensible ? (", WAVE_FORMAT_EXTENSIBLE, speakers 0x" + hexText(format.channelMask)).c_str() : "",
                static_cast<long long>(reader->frameCount()),
                static_cast<double>(reader->frameCount()) / format.sampleRate);
    const DataChunkExtent extent = reader->dataExtent();
    if (extent.truncated())
        std::printf("warning: %s is truncated: its data chunk says %lld bytes and the file holds %lld of them; the "
                    "%lld whole frames there are processed\n",
                    options.inputPath.c_str(), static_cast<long long>(extent.declaredBytes),
                    static_cast<long long>(extent.presentBytes), static_cast<long long>(reader->frameCount()));
    if (streamFormat.channels != format.channels)
        std::printf("note: the stream carries %d channels: %s, and so does the output\n", streamFormat.channels,
                    streamFormat.channels < format.channels ? "the file's first ones"
                                                            : "the file's, then silent ones");
    StreamTotals totals;
    bool streamed = streamFile(session, *reader, streamFormat, options.blockFrames, block, collector, totals, error);
    // The state after the run, as a host saves its project.
    if (streamed && !options.saveStatePath.empty()) {
        streamed = saveState(session.filter(), options.saveStatePath, error);
        if (streamed) std::printf("saved the plug-in's state to %s\n", options.saveStatePath.c_str());
    }
    bool written = streamed && writer->finish();
    collector.writer = nullptr;
    writer.reset();
    std::string closeError;
    bool closed = session.close(closeError);
    // A message now means the plug-in crashed while it ran (or as it was
    // released), and the adapter switched it off: the output is not what
    // the plug-in would have made.
    bool pluginFailed = reportAdapterMessages(session, messagesReported);
    if (!streamed || !written || !closed || pluginFailed) {
        pending.discard();
        if (!streamed) return fail(error);
        if (!written) return fail("cannot complete " + options.outputPath);
        if (pluginFailed)
            return fail("the plug-in " + plugin + " failed while it ran and the adapter switched it off; " +
                        options.outputPath + " is not written");
        return fail(closeError);
    }
    const int sampleRate = format.sampleRate;
    reader.reset();  // the output may take the input's place
    if (!pending.commit(error)) return fail(error);
    std::printf("output: %s\n", options.outputPath.c_str());
    printSummary(totals, options.blockFrames, sampleRate, collector.changed);
    return 0;
}

}  // namespace ambrelink_host
