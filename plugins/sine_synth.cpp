// A small polyphonic instrument: a sine voice per held key, with a short
// attack and release, that starts and ends each note at the exact sample
// its MIDI event gives. Sixteen voices; the oldest is taken when all sing.
// Two programs, "Sine" and "Sine, half level", so that a test can hear
// when a program change took effect. Used by the demo and by the tests
// that check note timing.
#include <cmath>

#include "plugin_kit.h"

namespace {

// Queues MIDI events with their sample offsets, then splits each audio block at those offsets, so
// that notes start and end between two samples. effProcessEvents fills the queue through take()
// before the block; processReplacing drains it, calling render() for the stretch up to an event
// and apply() for the event itself. Voices carry phase and envelope from one block to the next. A
// voice is free when its key is negative: render() frees it at the end of its release, and
// silence() frees all at once.
constexpr int voiceCount = 16;
constexpr double attackSeconds = 0.005;
constexpr double releaseSeconds = 0.030;
constexpr float voiceLevel = 0.2f;
constexpr double twoPi = 6.283185307179586;

struct Voice {
    int key = -1;       // -1: silent
    bool held = false;
    double phase = 0.0;  // radians
    double step = 0.0;   // radians per sample
    double level = 0.0;  // envelope, 0 to 1
    float velocity = 0.0f;
    long age = 0;
};

class SineSynth : public plugin_kit::Plugin {
public:
    explicit SineSynth(audioMasterCallback host)
        : Plugin(host, 0x53696E31 /* Sin1 */, 2, 1, effFlagsCanReplacing | effFlagsIsSynth) {
        effect.numInputs = 0;
        effect.numOutputs = 2;
    }

protected:
    intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override {
        switch (opcode) {
        case effSetSampleRate:
            // The rate is a divisor in start() and render(), so zero and negative rates are
            // ignored and the previous one stays.
            if (opt > 0.0f) sampleRate = opt;
            return 0;
        case effMainsChanged:
            if (value == 0) silence();
            return 0;
        case effSetProgram:
            program = value == 1 ? 1 : 0;
            return 0;
        case effGetProgram: return program;
        case effGetProgramName: copyText(ptr, program == 1 ? "Sine, half level" : "Sine", kVstMaxProgNameLen); return 0;
        case effGetParamName: copyText(ptr, "Volume", kVstMaxParamStrLen); return 0;
        case effProcessEvents: take(static_cast<const VstEvents*>(ptr)); return 1;
        default: return 0;
        }
    }

    void setParameter(int32_t index, float value) override {
        if (index == 0) volume = value;
    }
    float getParameter(int32_t index) override { return index == 0 ? volume : 0.0f; }

    // Renders up to each event's offset, then applies the event.
    void processReplacing(float**, float** outputs, int32_t frames) override {
        int32_t done = 0;
        for (int32_t i = 0; i < eventCount; ++i) {
            // The split point stays between done and frames, so render() does not go back or past
            // the block. With frames 64 and done 20, an offset of 10 becomes 20, and an offset of
            // 100 becomes 64, which applies the event after the last sample.
            const int32_t at = events[i].offset < frames ? (events[i].offset < done ? done : events[i].offset) : frames;
            render(outputs, done, at);
            done = at;
            apply(events[i]);
        }
        render(outputs, done, frames);
        eventCount = 0;
    }

private:
    struct Event {
        int32_t offset;
        unsigned char status, data1, data2;
    };

    void take(const VstEvents* list) {
        // A new list replaces any events still queued. They are copied, so rendering does not
        // depend on the host's list after this call.
        eventCount = 0;
        for (int32_t i = 0; i < list->numEvents && eventCount < maxEvents; ++i) {
            const VstEvent* event = list->events[i];
            if (event->type != kVstMidiType) continue;
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            events[eventCount++] = {midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]),
                                    static_cast<unsigned char>(midi->midiData[1]),
                                    static_cast<unsigned char>(midi->midiData[2])};
        }
    }

    void apply(const Event& event) {
        const int kind = event.status & 0xF0;
        // The low four bits, the MIDI channel, are masked off, so all channels play the same
        // voices. A note-on with velocity 0 counts as a note-off and falls to the next branch.
        if (kind == 0x90 && event.data2 > 0) {
            start(event.data1, event.data2 / 127.0f);
        } else if (kind == 0x80 || kind == 0x90) {
            // A key struck twice holds two voices, and one note-off releases both. The key stays
            // set, as the voice still sounds during its release.
            for (Voice& voice : voices)
                if (voice.key == event.data1 && voice.held) voice.held = false;
        } else if (kind == 0xB0 && (event.data1 == 0x7B || event.data1 == 0x78)) {
            for (Voice& voice : voices) voice.held = false;  // all notes off
        }
    }

    void start(int key, float velocity) {
        Voice* chosen = &voices[0];
        for (Voice& voice : voices) {
            if (voice.key < 0) {
                chosen = &voice;
                break;
            }
            // Reached while no free voice has turned up: the lowest age marks the note started
            // longest ago, even if it is already in its release.
            if (voice.age < chosen->age) chosen = &voice;
        }
        chosen->key = key;
        chosen->held = true;
        chosen->phase = twoPi / 4.0;  // a cosine: the first sample already sounds
        // Key 69 is 440 Hz, about 0.0627 radians per sample at 44100 Hz; key 81 gives twice that.
        // The step is fixed here, so a later rate change does not retune a sounding voice.
        chosen->step = twoPi * 440.0 * std::pow(2.0, (key - 69) / 12.0) / sampleRate;
        chosen->level = 0.0;
        chosen->velocity = velocity;
        chosen->age = ++clock;
    }

    void render(float** outputs, int32_t from, int32_t to) {
        const double attackStep = 1.0 / (attackSeconds * sampleRate);
        const double releaseStep = 1.0 / (releaseSeconds * sampleRate);
        for (int32_t i = from; i < to; ++i) {
            double sum = 0.0;
            for (Voice& voice : voices) {
                if (voice.key < 0) continue;
                if (voice.held) {
                    voice.level = voice.level + attackStep > 1.0 ? 1.0 : voice.level + attackStep;
                } else {
                    voice.level -= releaseStep;
                    // From full level at 44100 Hz this takes about 1323 samples. The voice then
                    // becomes free and adds nothing to this sample.
                    if (voice.level <= 0.0) {
                        voice.key = -1;
                        continue;
                    }
                }
                sum += std::sin(voice.phase) * voice.level * voice.velocity;
                voice.phase += voice.step;
                // Keeps the phase small so that precision holds on long notes. One subtraction is
                // enough while the note's frequency is below the sample rate.
                if (voice.phase > twoPi) voice.phase -= twoPi;
            }
            const float sample = static_cast<float>(sum) * voiceLevel * volume * (program == 1 ? 0.5f : 1.0f);
            outputs[0][i] = sample;
            outputs[1][i] = sample;
        }
    }

    void silence() {
        // Cuts the voices without a release and drops queued events, so nothing from before the
        // switch-off sounds later.
        for (Voice& voice : voices) voice = Voice{};
        eventCount = 0;
    }

    static constexpr int32_t maxEvents = 1024;
    Voice voices[voiceCount];
    Event events[maxEvents];
    int32_t eventCount = 0;
    double sampleRate = 44100.0;
    float volume = 1.0f;
    int32_t program = 0;  // 1: half level
    long clock = 0;
};

}  // namespace

PLUGIN_ENTRY(VSTPluginMain) { return (new SineSynth(host))->record(); }
