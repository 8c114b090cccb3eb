// An instrument that records what reaches it: every event list with each
// MIDI event's offset and bytes, every processing call's length, every
// parameter set and every program chosen. Tests read the log through the
// exports declared in midi_recorder_exports.h, also of a recorder in a
// bridge process when AMBRELINK_RECORDER_SHARED names a file for it (see
// spy_shared_state.h). Its output is silence.
#include <cstdarg>
#include <mutex>
#include <string>

#include "midi_recorder_exports.h"
#include "plugin_kit.h"
#include "spy_shared_state.h"

namespace {

// Calls arrive on the streaming thread, the host's threads and the MIDI
// input thread at once.
std::mutex logLock;
std::string log;
std::string logCopy;

spy_shared::Page* sharedPage() {
    static spy_shared::Page* shared = spy_shared::mapPage("AMBRELINK_RECORDER_SHARED");
    return shared;
}

void note(const char* format, ...) {
    char line[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (spy_shared::Page* shared = sharedPage()) return spy_shared::append(shared, line);
    std::lock_guard<std::mutex> guard(logLock);
    log += line;
    log += '\n';
}

constexpr int32_t recorderPrograms = 300;
constexpr int32_t recorderParams = 200;

class Recorder : public plugin_kit::Plugin {
public:
    explicit Recorder(audioMasterCallback host)
        : Plugin(host, 0x4D52656B /* MRek */, recorderPrograms, recorderParams, effFlagsCanReplacing | effFlagsIsSynth) {
        effect.numInputs = 0;
        effect.numOutputs = 2;
    }

protected:
    intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float) override {
        switch (opcode) {
        case effSetProgram:
            if (value != current) note("program %d", static_cast<int>(value));
            current = static_cast<int32_t>(value);
            return 0;
        case effGetProgram: return current;
        case effGetProgramName:
            std::snprintf(static_cast<char*>(ptr), kVstMaxProgNameLen, "R%d", index);
            return 0;
        case effGetParamName:
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "Q%d", index);
            return 0;
        case effProcessEvents: {
            const auto* list = static_cast<const VstEvents*>(ptr);
            note("events %d", list->numEvents);
            for (int32_t i = 0; i < list->numEvents; ++i) {
                const auto* event = reinterpret_cast<const VstMidiEvent*>(list->events[i]);
                note("midi %d %02x %02x %02x", event->deltaFrames, static_cast<unsigned char>(event->midiData[0]),
                     static_cast<unsigned char>(event->midiData[1]), static_cast<unsigned char>(event->midiData[2]));
            }
            return 1;
        }
        default: return 0;
        }
    }

    void processReplacing(float**, float** outputs, int32_t frames) override {
        note("process %d", frames);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = 0.0f;
    }

    void setParameter(int32_t index, float value) override { note("param %d %g", index, static_cast<double>(value)); }

private:
    int32_t current = 0;
};

}  // namespace

PLUGIN_ENTRY(main) { return (new Recorder(host))->record(); }

PLUGIN_EXPORT const char* recorderLog() {
    std::lock_guard<std::mutex> guard(logLock);
    logCopy = sharedPage() ? spy_shared::log(sharedPage()) : log;
    return logCopy.c_str();
}

PLUGIN_EXPORT void recorderClear() {
    if (spy_shared::Page* shared = sharedPage()) return spy_shared::clearLog(shared);
    std::lock_guard<std::mutex> guard(logLock);
    log.clear();
}
