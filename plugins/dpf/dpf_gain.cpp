// A plug-in made with the DISTRHO Plugin Framework, as Debian's dpf-plugins
// are, but built by us for every width: it scales both channels by its one
// parameter, "Gain" (0 to 2, 1 by default), and has two programs, "Unity"
// and "Half". The tests use it as a real DPF plug-in where Debian has none
// of the width they need.
#include "DistrhoPlugin.hpp"

START_NAMESPACE_DISTRHO

class AmbrelinkDpfGain : public Plugin {
public:
    AmbrelinkDpfGain() : Plugin(1, 2, 0) {}

protected:
    const char* getLabel() const override { return "AmbrelinkDpfGain"; }
    const char* getDescription() const override { return "Scales its input by a gain."; }
    const char* getMaker() const override { return "Corvantic"; }
    const char* getLicense() const override { return "ISC"; }
    uint32_t getVersion() const override { return d_version(1, 0, 0); }
    int64_t getUniqueId() const override { return d_cconst('A', 'm', 'D', 'g'); }

    void initParameter(uint32_t, Parameter& parameter) override {
        parameter.hints = kParameterIsAutomatable;
        parameter.name = "Gain";
        parameter.symbol = "gain";
        parameter.ranges.def = 1.0f;
        parameter.ranges.min = 0.0f;
        parameter.ranges.max = 2.0f;
    }
    void initProgramName(uint32_t index, String& name) override { name = index == 0 ? "Unity" : "Half"; }
    void loadProgram(uint32_t index) override { gain = index == 0 ? 1.0f : 0.5f; }

    float getParameterValue(uint32_t) const override { return gain; }
    void setParameterValue(uint32_t, float value) override { gain = value; }

    void run(const float** inputs, float** outputs, uint32_t frames) override {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * gain;
    }

private:
    float gain = 1.0f;
};

Plugin* createPlugin() { return new AmbrelinkDpfGain(); }

END_NAMESPACE_DISTRHO
