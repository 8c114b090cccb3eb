// A plug-in that changes nothing: two inputs, two outputs, in place.
#include "plugin_kit.h"

namespace {

class Passthrough : public plugin_kit::Plugin {
public:
    explicit Passthrough(audioMasterCallback host) : Plugin(host, 0x416d5074 /* AmPt */, 0, 0, effFlagsCanReplacing) {}

protected:
    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != inputs[c]) std::memcpy(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(frames));
    }
    void processAccumulating(float** inputs, float** outputs, int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] += inputs[c][i];
    }
};

}  // namespace

PLUGIN_ENTRY(main) { return (new Passthrough(host))->record(); }
