// A plug-in of MIXER_INPUTS inputs and MIXER_OUTPUTS outputs whose every
// output shows where its sound came from: output k is half of input
// k mod MIXER_INPUTS, plus an eighth of the sum of all inputs, plus
// (k + 1) / 1024. Tests feed it values that keep all of that exact, and
// read off which stream channel reached which input, that the inputs beyond
// the stream's channels were silent, and which output came back where.
// With MIXER_DOUBLES it also processes doubles, by the same rule.
#include "plugin_kit.h"

namespace {

constexpr int32_t inputs = MIXER_INPUTS;
constexpr int32_t outputs = MIXER_OUTPUTS;

#ifdef MIXER_DOUBLES
constexpr int32_t doubleFlag = effFlagsCanDoubleReplacing;
#else
constexpr int32_t doubleFlag = 0;
#endif

class ChannelMixer : public plugin_kit::Plugin {
public:
    explicit ChannelMixer(audioMasterCallback host)
        : Plugin(host, 0x416d4d00 + inputs * 16 + outputs /* AmM. */, 0, 0, effFlagsCanReplacing | doubleFlag) {
        effect.numInputs = inputs;
        effect.numOutputs = outputs;
    }

protected:
    void processReplacing(float** in, float** out, int32_t frames) override { mix(in, out, frames); }
    void processDoubleReplacing(double** in, double** out, int32_t frames) override { mix(in, out, frames); }

private:
    // The outputs may be the inputs' own buffers: each frame is read whole
    // before any of it is written.
    template <typename Sample> static void mix(Sample** in, Sample** out, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            Sample heard[inputs > 0 ? inputs : 1] = {};
            Sample sum = 0;
            for (int32_t j = 0; j < inputs; ++j) {
                heard[j] = in[j][i];
                sum += heard[j];
            }
            for (int32_t k = 0; k < outputs; ++k) {
                const Sample own = heard[inputs > 0 ? k % inputs : 0];
                out[k][i] = Sample(0.5) * own + Sample(0.125) * sum + Sample(k + 1) / Sample(1024);
            }
        }
    }
};

}  // namespace

PLUGIN_ENTRY(main) { return (new ChannelMixer(host))->record(); }
