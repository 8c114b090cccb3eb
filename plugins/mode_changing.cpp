// A plug-in that leaves the floating-point modes changed: every block it
// processes unmasks the invalid-operation exception on both of the
// processor's units (x87 and SSE) and returns normally, with every output
// sample at -1e30, far outside the 16-bit range. A host that converts such
// a sample to 16 bits with the exception still unmasked gets a
// floating-point exception in its own code.
#include "plugin_kit.h"

#include <cstdint>

namespace {

constexpr float farOutOfRange = -1e30f;

void unmaskInvalidOperation() {
    uint16_t x87Control = 0;
    uint32_t sseControl = 0;
    asm volatile("fnstcw %0" : "=m"(x87Control));
    x87Control &= ~uint16_t(0x0001);  // IM
    asm volatile("fldcw %0" : : "m"(x87Control));
    asm volatile("stmxcsr %0" : "=m"(sseControl));
    sseControl &= ~uint32_t(0x0080);  // IM
    asm volatile("ldmxcsr %0" : : "m"(sseControl));
}

class ModeChanging : public plugin_kit::Plugin {
public:
    explicit ModeChanging(audioMasterCallback host)
        : Plugin(host, 0x556e4d6b /* UnMk */, 1, 1, effFlagsCanReplacing) {}

protected:
    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = farOutOfRange;
        unmaskInvalidOperation();
    }
};

}  // namespace

PLUGIN_ENTRY(main) { return (new ModeChanging(host))->record(); }
