// A gain and pan with three named programs.
#include <cmath>

#include "plugin_kit.h"

namespace {

constexpr int32_t programCount = 3;
constexpr int32_t parameterCount = 2;
enum { gainParameter, panParameter };

struct Program {
    char name[32];
    float values[parameterCount];
};

class Gain : public plugin_kit::Plugin {
public:
    explicit Gain(audioMasterCallback host)
        : Plugin(host, 0x416d476e /* AmGn */, programCount, parameterCount, effFlagsCanReplacing) {}

protected:
    intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float) override {
        switch (opcode) {
        case effSetProgram:
            if (value >= 0 && value < programCount) current = static_cast<int32_t>(value);
            return 0;
        case effGetProgram:
            return current;
        case effSetProgramName:
            copyText(programs[current].name, static_cast<const char*>(ptr), sizeof programs[current].name);
            return 0;
        case effGetProgramName:
            copyText(ptr, programs[current].name, kVstMaxProgNameLen);
            return 0;
        case effGetParamName:
            copyText(ptr, index == gainParameter ? "Gain" : "Pan", kVstMaxParamStrLen);
            return 0;
        case effGetParamLabel:
            copyText(ptr, index == gainParameter ? "dB" : "%", kVstMaxParamStrLen);
            return 0;
        case effGetParamDisplay: {
            char text[32];
            if (index == gainParameter)
                std::snprintf(text, sizeof text, "%.1f", decibels());
            else
                std::snprintf(text, sizeof text, "%.0f", (programs[current].values[panParameter] - 0.5f) * 200.0f);
            copyText(ptr, text, kVstMaxParamStrLen);
            return 0;
        }
        default:
            return 0;
        }
    }

    void setParameter(int32_t index, float value) override {
        if (index >= 0 && index < parameterCount) programs[current].values[index] = value;
    }
    float getParameter(int32_t index) override {
        return index >= 0 && index < parameterCount ? programs[current].values[index] : 0.0f;
    }

    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        float level = std::pow(10.0f, decibels() / 20.0f);
        float pan = programs[current].values[panParameter];
        float left = level * std::fmin(1.0f, 2.0f * (1.0f - pan));
        float right = level * std::fmin(1.0f, 2.0f * pan);
        for (int32_t i = 0; i < frames; ++i) {
            outputs[0][i] = inputs[0][i] * left;
            outputs[1][i] = inputs[1][i] * right;
        }
    }

private:
    // Gain runs from -24 dB at 0.0 to +12 dB at 1.0.
    float decibels() const { return -24.0f + 36.0f * programs[current].values[gainParameter]; }

    Program programs[programCount] = {
        {"Unity", {24.0f / 36.0f, 0.5f}},
        {"Quiet", {12.0f / 36.0f, 0.5f}},
        {"Hard Left", {24.0f / 36.0f, 0.0f}},
    };
    int32_t current = 0;
};

}  // namespace

PLUGIN_ENTRY(VSTPluginMain) { return (new Gain(host))->record(); }
