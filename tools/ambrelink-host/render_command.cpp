#include "render_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "adapter_session.h"
#include "audio_file.h"
#include "com_text.h"
#include "filter_report.h"
#include "midi_song.h"
#include "pending_output.h"
#include "plugin_check.h"
#include "song_host_objects.h"
#include "stream_report.h"
#include "wave_media_type.h"

namespace ambrelink_host {
namespace {

using namespace ambrelink;

constexpr REFERENCE_TIME unitsPerSecond = 10000000;  // DirectShow times count 100 ns

REFERENCE_TIME streamTime(int64_t frame, int sampleRate) {
    return static_cast<REFERENCE_TIME>(frame) * unitsPerSecond / sampleRate;
}

// The instrument's program changes wait for its idle timer, which needs
// this thread's messages dispatched.
void dispatchMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// The idle timer ticks every 50 ms of real time, and a render runs many
// times faster. A change to one of the instrument's own programs is applied
// by that timer between buffers: the buffer before it ends where it falls,
// and the timer gets a turn after that buffer, so that the change applies
// from its own frame (the instrument asks for a program change due at the
// first frame after a buffer with that buffer). Instruments that take
// program changes as MIDI, at their frames inside a buffer, may load the
// sound on a thread of their own: they get the same time after the buffer
// that holds the change.
void letTheIdleTimerRun() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    do {
        dispatchMessages();
        Sleep(1);
    } while (std::chrono::steady_clock::now() < until);
    dispatchMessages();
}

// Writes what the instrument played, as float or as 16-bit PCM; what it
// plays before the song starts is not kept.
struct RenderedOutput {
    AudioWriter* writer = nullptr;
    bool pcm16 = false;
    bool beforeTheSong = false;
    std::vector<int16_t> converted;
    double peak = 0.0;

    bool consume(const BYTE* data, long bytes) {
        if (beforeTheSong) return true;
        const size_t samples = static_cast<size_t>(bytes) / sizeof(float);
        const float* values = reinterpret_cast<const float*>(data);
        for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::fabs(static_cast<double>(values[i])));
        if (!writer) return false;
        if (!pcm16) return writer->write(data, static_cast<int64_t>(samples / 2));
        converted.resize(samples);
        for (size_t i = 0; i < samples; ++i) {
            const double scaled = std::round(static_cast<double>(values[i]) * 32767.0);
            converted[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
        }
        return writer->write(converted.data(), static_cast<int64_t>(samples / 2));
    }
};

// The song's events a buffer ahead of playback, as a soft-synth host sends them.
class SongFeed {
public:
    // `ownPrograms`: how many programs the instrument has. A program change
    // selects program + 128 x the bank of the last controller 32 (on any
    // channel) when the instrument has it; otherwise it reaches the
    // instrument as MIDI.
    SongFeed(const MidiSong& song, SongClock& clock, int sampleRate, int32_t ownPrograms)
        : song(song), clock(clock), rate(sampleRate) {
        int32_t bank = 0;
        for (const SongMessage& message : song.messages) {
            if ((message.status & 0xF0) == 0xB0 && message.data1 == 32) bank = message.data2;
            if ((message.status & 0xF0) != 0xC0) continue;
            const bool own = (message.data1 & 0x7F) + 128 * bank < ownPrograms;
            (own ? ownProgramChanges : midiProgramChanges).push_back(sampleOf(message.tick));
        }
    }

    // Sends every note and message that starts before frame `horizon`.
    HRESULT sendUntil(ISynthDriver* driver, int64_t horizon) {
        EventBatch notes;
        while (nextNote < song.notes.size() && sampleOf(song.notes[nextNote].tick) < horizon)
            notes.addNote(song.notes[nextNote++]);
        MessageBatch messages;
        while (nextMessage < song.messages.size() && sampleOf(song.messages[nextMessage].tick) < horizon) {
            const SongMessage& message = song.messages[nextMessage++];
            messages.messages.push_back({static_cast<LONG>(message.tick), message.status, message.data1, message.data2, 0});
        }
        HRESULT result = S_OK;
        if (!notes.events.empty()) result = driver->SendEvents(0, 0, 0, &notes);
        if (SUCCEEDED(result) && !messages.messages.empty()) result = driver->SendShortMessages(0, &messages);
        return result;
    }

    // The length of the next buffer from frame `position`: at most `frames`,
    // ending at the next change to one of the instrument's own programs.
    // Only those end a buffer early: each buffer of another length makes
    // the instrument start afresh at that length, which ends the notes it
    // is playing.
    int64_t bufferFrom(int64_t position, int64_t frames) const {
        for (int64_t change : ownProgramChanges)
            if (change > position) return std::min(frames, change - position);
        return frames;
    }
    // Whether a change to one of the instrument's programs falls at frame `frame`.
    bool ownProgramChangeAt(int64_t frame) const {
        return std::find(ownProgramChanges.begin(), ownProgramChanges.end(), frame) != ownProgramChanges.end();
    }
    // Whether a program change that goes as MIDI falls in the frames [from, to).
    bool midiProgramChangeIn(int64_t from, int64_t to) const {
        return std::any_of(midiProgramChanges.begin(), midiProgramChanges.end(),
                           [&](int64_t change) { return change >= from && change < to; });
    }

    // Where the instrument plays a tick: at the clock's whole milliseconds,
    // which may be earlier than the tick's exact time. Sending by the exact
    // time would be too late for buffers shorter than that difference.
    int64_t sampleOf(int64_t tick) const {
        const double milliseconds = clock.HostTimeToMilliseconds(static_cast<LONG>(tick));
        return static_cast<int64_t>(rate * (milliseconds / 1000.0));
    }

private:
    const MidiSong& song;
    SongClock& clock;
    int rate;
    size_t nextNote = 0;
    size_t nextMessage = 0;
    // Frames of the program changes, in song order: to the instrument's own
    // programs, and those that reach it as MIDI.
    std::vector<int64_t> ownProgramChanges;
    std::vector<int64_t> midiProgramChanges;
};

// What the filter streams: 32-bit float stereo.
AudioFormat floatStereo(int sampleRate) {
    AudioFormat format;
    format.encoding = SampleEncoding::Float32;
    format.floatingPoint = true;
    format.bitsPerSample = 32;
    format.channels = 2;
    format.sampleRate = sampleRate;
    return format;
}

// What the file holds: the stream's samples, or 16-bit PCM when asked.
AudioFormat outputFormat(const RenderOptions& options) {
    AudioFormat format = floatStereo(options.sampleRate);
    if (options.pcm16) {
        format.encoding = SampleEncoding::Pcm16;
        format.floatingPoint = false;
        format.bitsPerSample = 16;
    }
    return format;
}

// How many programs the instrument has, as a host learns it: its banks of
// up to 128 programs, and the names the last of them lists.
int32_t programCountOf(ISynthDriver* driver) {
    LONG* banks = nullptr;
    LONG bankCount = 0;
    const HRESULT listed = driver->GetBanks(&banks, &bankCount);
    CoTaskMemFree(banks);
    if (FAILED(listed) || bankCount <= 0) return 0;
    LONG lastBankPrograms = 0;
    IUnknown* list = nullptr;
    if (driver->GetProgramNames(bankCount - 1, &list) == S_OK && list) {
        IProgramNameList* names = nullptr;
        if (SUCCEEDED(list->QueryInterface(IID_IProgramNameList, reinterpret_cast<void**>(&names))) && names) {
            if (FAILED(names->GetCount(&lastBankPrograms))) lastBankPrograms = 0;
            names->Release();
        }
        list->Release();
    }
    return 128 * (bankCount - 1) + lastBankPrograms;
}

// The filter's ISynthDriver, let go before the session releases the filter
// and unloads the adapter.
struct Driver {
    ISynthDriver* face = nullptr;
    ~Driver() { release(); }
    void release() {
        if (!face) return;
        face->Disconnect();
        face->Release();
        face = nullptr;
    }
};

}  // namespace

int runRenderCommand(const RenderOptions& options) {
    std::string error;
    MidiSong song;
    if (!readMidiFile(options.songPath, song, error)) return fail(error);
    const AudioFormat fileFormat = outputFormat(options);
    const double playedSeconds = song.lengthSeconds() + options.tailSeconds;
    const int64_t totalFrames = static_cast<int64_t>(std::ceil(playedSeconds * options.sampleRate));
    // Refused before hours of playing end in a file that cannot be completed.
    if (totalFrames > largestFrameCount(fileFormat)) {
        char text[160];
        std::snprintf(text, sizeof text, ": %.1f s with the tail do not fit a WAV file, which holds at most %.1f s of %s",
                      playedSeconds, static_cast<double>(largestFrameCount(fileFormat)) / options.sampleRate,
                      describeFormat(fileFormat).c_str());
        return fail(options.songPath + text);
    }
    if (!checkPluginLibrary(options.pluginPath, error)) return fail(error);
    const std::string libraryPath = options.libraryPath.empty() ? defaultAdapterLibraryPath() : options.libraryPath;

    AdapterSession session;
    const bool opened = session.open(libraryPath, options.pluginPath, error, true);
    size_t messagesReported = 0;
    const bool adapterComplained = reportAdapterMessages(session, messagesReported);
    if (!opened) return fail(error);
    if (adapterComplained) return fail("the adapter could not load the plug-in " + options.pluginPath);
    PluginTraits traits;
    if (probePlugin(options.pluginPath, traits) && !traits.instrument)
        return giveUp(session, messagesReported,
                      options.pluginPath + " is an effect, not an instrument: render plays MIDI through "
                                           "instruments; run audio through an effect with process");
    std::printf("loaded %s through %s\n", options.pluginPath.c_str(), libraryPath.c_str());
    reportFilter(session.filter(), stdout);
    Driver driver;
    // Every way out from here lets go of the driver, then of the filter.
    auto abandon = [&](const std::string& message) {
        driver.release();
        return giveUp(session, messagesReported, message);
    };
    HRESULT hr = session.filter()->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver.face));
    if (FAILED(hr) || !driver.face) return abandon("the filter does not answer ISynthDriver (" + resultText(hr) + ")");

    const AudioFormat streamFormat = floatStereo(options.sampleRate);
    const long bufferBytes = static_cast<long>(options.blockFrames) * streamFormat.bytesPerFrame();
    RenderedOutput output;
    output.pcm16 = options.pcm16;
    CMediaType type;
    makeWaveMediaType(streamFormat, type);
    if (!session.connect(type, bufferBytes, [&output](const BYTE* data, long bytes) { return output.consume(data, bytes); },
                         error))
        return abandon(error);
    PendingOutput pending(options.outputPath);
    std::unique_ptr<AudioWriter> writer = createAudioFile(pending.writingPath(), fileFormat, error);
    if (!writer) return abandon(error);
    output.writer = writer.get();

    std::printf("song:   %s, %zu notes and %zu other messages, %zu tempo settings, %.2f s\n", options.songPath.c_str(),
                song.notes.size(), song.messages.size(), song.tempos.size(), song.lengthSeconds());

    SongClock clock(song);
    SongFeed feed(song, clock, options.sampleRate, programCountOf(driver.face));
    // A change to one of the instrument's programs at the song's very first
    // frame needs a buffer before it: playback then starts a beat early, and
    // that beat is not kept.
    const LONG startTick = feed.ownProgramChangeAt(0) ? -song.ticksPerQuarter : 0;
    const int64_t firstFrame = feed.sampleOf(startTick);
    const auto started = std::chrono::steady_clock::now();
    bool streamed = true;
    StreamTotals totals;
    if (FAILED(hr = driver.face->Connect(&clock)) || FAILED(hr = driver.face->Start(startTick))) {
        error = "the instrument refused the host's clock (" + resultText(hr) + ")";
        streamed = false;
    }
    streamed = streamed && session.run(error);
    std::vector<uint8_t> silence(static_cast<size_t>(bufferBytes), 0);
    ProgressLine progress(totalFrames, options.sampleRate);
    int64_t buffersDelivered = 0;
    for (int64_t position = firstFrame; streamed && position < totalFrames;) {
        // Buffers before the song end where it starts.
        const int64_t limit = position < 0 ? -position : totalFrames - position;
        const int64_t frames = feed.bufferFrom(position, std::min<int64_t>(options.blockFrames, limit));
        if (FAILED(hr = feed.sendUntil(driver.face, position + frames + options.blockFrames))) {
            error = "the instrument refused events (" + resultText(hr) + ")";
            streamed = false;
            break;
        }
        output.beforeTheSong = position < 0;
        hr = session.source().deliver(silence.data(), static_cast<long>(frames * streamFormat.bytesPerFrame()),
                                      streamTime(position - firstFrame, options.sampleRate),
                                      streamTime(position - firstFrame + frames, options.sampleRate),
                                      buffersDelivered == 0);
        if (session.sink().consumerFailed()) {
            error = "cannot write the output file";
            streamed = false;
        } else if (hr != S_OK) {
            error = "delivering buffer " + std::to_string(buffersDelivered) + " failed (" + resultText(hr) + ")";
            streamed = false;
        } else {
            const int64_t bufferStart = position;
            position += frames;
            ++buffersDelivered;
            if (position > 0) {
                totals.frames = position;
                ++totals.buffers;
                progress.update(totals.frames);
            }
            // After the buffer before a change to one of the instrument's
            // programs; after the buffer that holds one sent as MIDI, which
            // an instrument may load on a thread of its own.
            if (feed.ownProgramChangeAt(position) || feed.midiProgramChangeIn(bufferStart, position))
                letTheIdleTimerRun();
            else
                dispatchMessages();
        }
    }
    if (streamed) session.source().deliverEndOfStream();
    streamed = session.stop(error) && streamed;
    totals.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int64_t expectedBytes = (totals.frames - firstFrame) * streamFormat.bytesPerFrame();
    if (streamed && session.sink().bytesReceived() != expectedBytes) {
        error = "the adapter delivered " + std::to_string(session.sink().bytesReceived()) + " of " +
                std::to_string(expectedBytes) + " bytes";
        streamed = false;
    }
    const bool written = streamed && writer->finish();
    output.writer = nullptr;
    writer.reset();
    driver.release();
    std::string closeError;
    const bool closed = session.close(closeError);
    // A message now means the instrument crashed while it played and the
    // adapter switched it off: the output is not what it would have played.
    const bool pluginFailed = reportAdapterMessages(session, messagesReported);
    if (!streamed || !written || !closed || pluginFailed) {
        pending.discard();
        if (!streamed) return fail(error);
        if (!written) return fail("cannot complete " + options.outputPath);
        if (pluginFailed)
            return fail("the instrument " + options.pluginPath + " failed while it played and the adapter switched it "
                        "off; " + options.outputPath + " is not written");
        return fail(closeError);
    }
    if (!pending.commit(error)) return fail(error);
    std::printf("output: %s, %s\n", options.outputPath.c_str(), describeFormat(fileFormat).c_str());
    printProcessedLine(totals, options.blockFrames, options.sampleRate);
    if (output.peak == 0.0) std::printf("note: the instrument played nothing but silence\n");
    else std::printf("peak level %.1f dBFS\n", 20.0 * std::log10(output.peak));
    return 0;
}

}  // namespace ambrelink_host
