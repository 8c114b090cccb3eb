#include "process_command.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter_session.h"
#include "com_text.h"
#include "audio_file.h"
#include "filter_report.h"
#include "media_parameters.h"
#include "plugin_check.h"
#include "wave_media_type.h"

namespace ambrelink_host {
namespace {

constexpr REFERENCE_TIME unitsPerSecond = 10000000;  // DirectShow times count 100 ns
constexpr double longFileSeconds = 30.0;              // files this long get progress lines

int fail(const std::string& message) {
    std::fprintf(stderr, "ambrelink-host: %s\n", message.c_str());
    return 1;
}

REFERENCE_TIME streamTime(int64_t frame, int sampleRate) {
    return static_cast<REFERENCE_TIME>(frame) * unitsPerSecond / sampleRate;
}

// Prints what the adapter showed; true if it showed anything.
bool reportAdapterMessages(const AdapterSession& session) {
    std::vector<AdapterMessage> messages = session.adapterMessages();
    for (const AdapterMessage& message : messages)
        std::fprintf(stderr, "ambrelink-host: the adapter reported: [%s] %s\n", message.caption.c_str(),
                     message.text.c_str());
    return !messages.empty();
}

// Applies --param through the filter's IMediaParams where it answers, and
// says plainly what cannot be applied.
bool applySettings(IBaseFilter* filter, const ProcessOptions& options, const FilterFaces& faces) {
    if (!options.parameters.empty()) {
        if (faces.mediaParams && mediaParametersKnown()) {
            std::string error;
            if (!setParameters(filter, options.parameters, error)) {
                std::fprintf(stderr, "ambrelink-host: %s\n", error.c_str());
                return false;
            }
            for (const ParameterSetting& setting : options.parameters)
                std::printf("set parameter %d to %.4f\n", setting.index, static_cast<double>(setting.value));
        } else {
            std::printf("note: --param is not supported yet: %s; the parameters keep their values\n",
                        faces.mediaParams ? "this build of ambrelink-host knows no IMediaParams"
                                          : "the filter does not answer IMediaParams yet");
        }
    }
    if (options.program)
        std::printf("note: --program is not supported: an effect filter offers no COM interface that "
                    "selects programs; the plug-in keeps its current program\n");
    return true;
}

// Receives the processed buffers into the output file and notes whether
// any of them differs from what went in.
struct OutputCollector {
    AudioWriter* writer = nullptr;
    int bytesPerFrame = 0;
    const std::vector<uint8_t>* currentInput = nullptr;
    long currentInputBytes = 0;
    bool changed = false;
    bool partialFrames = false;

    bool consume(const BYTE* data, long bytes) {
        if (bytes != currentInputBytes || std::memcmp(data, currentInput->data(), static_cast<size_t>(bytes)) != 0)
            changed = true;
        if (bytes % bytesPerFrame != 0) partialFrames = true;
        return writer->write(data, bytes / bytesPerFrame);
    }
};

}  // namespace

int runProcessCommand(const ProcessOptions& options) {
    std::string error;
    std::unique_ptr<AudioReader> reader = openAudioFile(options.inputPath, error);
    if (!reader) return fail(error);
    const AudioFormat& format = reader->format();
    if (format.encoding == SampleEncoding::Other)
        return fail(options.inputPath + ": " + describeFormat(format) +
                    " is not supported; ambrelink-host processes 16-bit PCM and 32-bit float WAV files");
    if (!checkPluginLibrary(options.pluginPath, error)) return fail(error);
    std::string libraryPath = options.libraryPath.empty() ? defaultAdapterLibraryPath() : options.libraryPath;

    AdapterSession session;
    bool opened = session.open(libraryPath, options.pluginPath, error);
    bool adapterComplained = reportAdapterMessages(session);
    if (!opened) return fail(error);
    if (adapterComplained) return fail("the adapter could not load the plug-in " + options.pluginPath);

    std::printf("loaded %s through %s\n", options.pluginPath.c_str(), libraryPath.c_str());
    FilterFaces faces = reportFilter(session.filter(), stdout);
    if (!applySettings(session.filter(), options, faces)) return 1;

    const int bytesPerFrame = format.bytesPerFrame();
    const long bufferBytes = static_cast<long>(options.blockFrames) * bytesPerFrame;
    std::vector<uint8_t> block(static_cast<size_t>(bufferBytes));
    std::unique_ptr<AudioWriter> writer;
    OutputCollector collector;
    collector.bytesPerFrame = bytesPerFrame;
    collector.currentInput = &block;

    CMediaType type;
    makeWaveMediaType(format, type);
    if (!session.connect(type, bufferBytes,
                         [&collector](const BYTE* data, long bytes) { return collector.consume(data, bytes); },
                         error)) {
        if (error.find("VFW_E_TYPE_NOT_ACCEPTED") != std::string::npos)
            return fail("the adapter does not accept " + describeFormat(format) + ": " + error);
        return fail(error);
    }
    // Created only now, so that a format the adapter refuses leaves no file.
    writer = createAudioFile(options.outputPath, format, error);
    if (!writer) return fail(error);
    collector.writer = writer.get();
    std::printf("input:  %s, %s, %lld frames (%.2f s)\n", options.inputPath.c_str(),
                describeFormat(format).c_str(), static_cast<long long>(reader->frameCount()),
                static_cast<double>(reader->frameCount()) / format.sampleRate);

    const auto started = std::chrono::steady_clock::now();
    if (!session.run(error)) return fail(error);
    const int64_t totalFrames = reader->frameCount();
    const bool showProgress = static_cast<double>(totalFrames) / format.sampleRate >= longFileSeconds;
    int64_t framesDone = 0;
    int64_t buffersSent = 0;
    int nextProgressTenth = 1;
    for (;;) {
        int64_t frames = reader->read(block.data(), options.blockFrames);
        if (frames < 0) return fail("cannot read " + options.inputPath);
        if (frames == 0) break;
        collector.currentInputBytes = static_cast<long>(frames * bytesPerFrame);
        HRESULT hr = session.source().deliver(block.data(), collector.currentInputBytes,
                                              streamTime(framesDone, format.sampleRate),
                                              streamTime(framesDone + frames, format.sampleRate), buffersSent == 0);
        if (collector.writer && session.sink().consumerFailed()) return fail("cannot write " + options.outputPath);
        if (hr != S_OK) return fail("delivering buffer " + std::to_string(buffersSent) + " failed (" + resultText(hr) + ")");
        framesDone += frames;
        ++buffersSent;
        while (showProgress && totalFrames > 0 && framesDone * 10 >= totalFrames * nextProgressTenth &&
               nextProgressTenth <= 10) {
            std::printf("progress: %3d%% (%.1f s of %.1f s)\n", nextProgressTenth * 10,
                        static_cast<double>(framesDone) / format.sampleRate,
                        static_cast<double>(totalFrames) / format.sampleRate);
            std::fflush(stdout);
            ++nextProgressTenth;
        }
    }
    HRESULT endResult = session.source().deliverEndOfStream();
    if (!session.stop(error)) return fail(error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    SinkFilter& sink = session.sink();
    if (FAILED(endResult) || !sink.endOfStreamSeen())
        return fail("the end of the stream did not reach the host's sink (" + resultText(endResult) + ")");
    if (sink.samplesReceived() != buffersSent || sink.bytesReceived() != framesDone * bytesPerFrame)
        return fail("the adapter delivered " + std::to_string(sink.samplesReceived()) + " of " +
                    std::to_string(buffersSent) + " buffers (" + std::to_string(sink.bytesReceived()) + " of " +
                    std::to_string(framesDone * bytesPerFrame) + " bytes)");
    if (sink.timesWereBroken()) std::printf("warning: the buffers reached the sink with broken stream times\n");
    if (collector.partialFrames) std::printf("warning: a buffer reached the sink with a partial frame\n");
    if (!writer->finish()) return fail("cannot complete " + options.outputPath);
    if (!session.close(error)) return fail(error);

    const double audioSeconds = static_cast<double>(framesDone) / format.sampleRate;
    std::printf("output: %s\n", options.outputPath.c_str());
    std::printf("processed %lld frames in %lld buffers of up to %d frames: %.2f s of audio in %.3f s (%.1fx real time)\n",
                static_cast<long long>(framesDone), static_cast<long long>(buffersSent), options.blockFrames,
                audioSeconds, seconds, seconds > 0 ? audioSeconds / seconds : 0.0);
    if (framesDone > 0 && !collector.changed)
        std::printf("note: the output is identical to the input: the plug-in left the audio unchanged%s\n",
                    AdapterMessageWatch::available()
                        ? ""
                        : ", or the adapter could not load it (on this platform the adapter's message boxes "
                          "are not shown)");
    return 0;
}

}  // namespace ambrelink_host
