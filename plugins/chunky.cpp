// A plug-in that exchanges its state only as opaque chunks: one level per
// program, two programs. Its programs' names ("Factory 1" and "Factory 2" at
// first) travel in the bank chunk.
#include <vector>

#include "plugin_kit.h"

namespace {

constexpr int32_t programCount = 2;
constexpr size_t nameBytes = kVstMaxProgNameLen;

struct BankChunk {
    char tag[8];  // "chunky2"
    int32_t current;
    float levels[programCount];
    char names[programCount][nameBytes];
};

struct PresetChunk {
    char tag[8];  // "chunkyP"
    float level;
};

class Chunky : public plugin_kit::Plugin {
public:
    explicit Chunky(audioMasterCallback host)
        : Plugin(host, 0x416d4368 /* AmCh */, programCount, 1, effFlagsCanReplacing | effFlagsProgramChunks) {}

protected:
    intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float) override {
        switch (opcode) {
        case effSetProgram:
            if (value >= 0 && value < programCount) bank.current = static_cast<int32_t>(value);
            return 0;
        case effGetProgram:
            return bank.current;
        case effGetProgramName:
            copyText(ptr, bank.names[bank.current], nameBytes);
            return 0;
        case effSetProgramName:
            copyText(bank.names[bank.current], static_cast<const char*>(ptr), nameBytes);
            return 0;
        case effGetParamName:
            copyText(ptr, "Level", kVstMaxParamStrLen);
            return 0;
        case effGetChunk:
            if (index == 1) {
                preset.level = bank.levels[bank.current];
                *static_cast<void**>(ptr) = &preset;
                return sizeof preset;
            }
            *static_cast<void**>(ptr) = &bank;
            return sizeof bank;
        case effSetChunk:
            return acceptChunk(index == 1, static_cast<size_t>(value), ptr);
        default:
            return 0;
        }
    }

    void setParameter(int32_t index, float value) override {
        if (index == 0) bank.levels[bank.current] = value;
    }
    float getParameter(int32_t index) override { return index == 0 ? bank.levels[bank.current] : 0.0f; }

    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        float level = bank.levels[bank.current];
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i] * level;
    }

private:
    intptr_t acceptChunk(bool presetOnly, size_t size, const void* data) {
        if (!data) return 0;
        if (presetOnly) {
            PresetChunk incoming;
            if (size != sizeof incoming) return 0;
            std::memcpy(&incoming, data, sizeof incoming);
            if (std::memcmp(incoming.tag, "chunkyP", 8) != 0) return 0;
            bank.levels[bank.current] = incoming.level;
            return 1;
        }
        BankChunk incoming;
        if (size != sizeof incoming) return 0;
        std::memcpy(&incoming, data, sizeof incoming);
        if (std::memcmp(incoming.tag, "chunky2", 8) != 0 || incoming.current < 0 || incoming.current >= programCount)
            return 0;
        bank = incoming;
        for (auto& name : bank.names) name[nameBytes - 1] = '\0';
        return 1;
    }

    BankChunk bank = {"chunky2", 0, {1.0f, 0.5f}, {"Factory 1", "Factory 2"}};
    PresetChunk preset = {"chunkyP", 0.0f};
};

}  // namespace

PLUGIN_ENTRY(Main) { return (new Chunky(host))->record(); }
