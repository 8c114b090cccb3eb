// Plug-ins that load and work, then fault in one place: a host must contain
// the fault and carry on. One source, built once per kind with FAULT_KIND
// set to the kind's number. Until they fault they double their input, so a
// test can tell processed audio from audio passed through.
#include "plugin_kit.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#define KIND_FAULT_BLOCK 1   // processReplacing, on the third block
#define KIND_FAULT_EVENTS 2  // effProcessEvents
#define KIND_FAULT_PARAM 3   // setParameter and getParameter
#define KIND_FAULT_CHUNK 4   // effGetChunk
#define KIND_FAULT_CLOSE 5   // effClose
#define KIND_FAULT_ABORT 6   // processReplacing, on the third block: a failed assertion
#define KIND_FAULT_EDIT_OPEN 7  // effEditOpen, after it made a window in the host's one
#define KIND_FAULT_EDIT_IDLE 8  // effEditIdle, with its editor window open
#define KIND_FAULT_EXIT 9       // processReplacing, on the third block: ends the program with exit()
#define KIND_FAULT_OVERFLOW 10  // processReplacing, from the third block on: recursion without end

#define FAULTS_IN_EDITOR (FAULT_KIND == KIND_FAULT_EDIT_OPEN || FAULT_KIND == KIND_FAULT_EDIT_IDLE)

namespace {

constexpr int32_t faultingBlock = 3;

// A write through a null pointer, kept by the volatile.
void fault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// Recursion without end, as a runaway recursive filter has: every level
// keeps a frame of its own (the value is used after the call, so no level
// can be a jump), and the thread's stack runs out. The limit is never met;
// it only keeps the compiler from seeing the recursion as endless.
volatile int32_t recursionLimit = -1;

__attribute__((noinline)) float recurse(const float* samples, int32_t depth) {
    volatile float frame[16];
    frame[depth & 15] = samples[depth & 7];
    if (depth == recursionLimit) return frame[0];
    return recurse(samples, depth + 1) + frame[depth & 15];
}

class Faulting : public plugin_kit::Plugin {
public:
    explicit Faulting(audioMasterCallback host)
        : Plugin(host, 0x466c7400 + FAULT_KIND /* Flt. */, 2, 2,
                 effFlagsCanReplacing | (FAULT_KIND == KIND_FAULT_CHUNK ? effFlagsProgramChunks : 0) |
                     (FAULTS_IN_EDITOR ? effFlagsHasEditor : 0)) {}

protected:
    intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override {
        switch (opcode) {
        case effGetProgram:
            return program;
        case effSetProgram:
            program = static_cast<int32_t>(value);
            return 0;
        case effGetProgramName:
            copyText(ptr, index == 0 ? "First" : "Second", kVstMaxProgNameLen);
            return 0;
        case effProcessEvents:
            if (FAULT_KIND == KIND_FAULT_EVENTS) fault();
            return 1;
        case effGetChunk:
            if (FAULT_KIND == KIND_FAULT_CHUNK) fault();
            *static_cast<void**>(ptr) = chunk;
            return sizeof chunk;
        case effClose:
            if (FAULT_KIND == KIND_FAULT_CLOSE) fault();
            return 0;
#ifdef _WIN32
        case effEditOpen:
            // A window of a system class, so none of this library's code
            // runs once the plug-in is switched off.
            if (FAULTS_IN_EDITOR)
                CreateWindowExA(0, "STATIC", "Faulting editor", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20,
                                static_cast<HWND>(ptr), nullptr, nullptr, nullptr);
            if (FAULT_KIND == KIND_FAULT_EDIT_OPEN) fault();
            return 1;
        case effEditIdle:
            if (FAULT_KIND == KIND_FAULT_EDIT_IDLE) fault();
            return 0;
#endif
        default:
            return 0;
        }
    }

    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        if (FAULT_KIND == KIND_FAULT_ABORT && ++blocks == faultingBlock) {
            // As an assertion that fails stops the program.
            std::fprintf(stderr, "faultabort: assertion failed: the block is not what it expects\n");
            std::abort();
        }
        if (FAULT_KIND == KIND_FAULT_EXIT && ++blocks == faultingBlock) {
            // As a plug-in that gives up on the host does: the runtime's
            // exit steps run (and save what the program leaves to them).
            std::fprintf(stderr, "faultexit: giving up\n");
            std::exit(3);
        }
        if (FAULT_KIND == KIND_FAULT_OVERFLOW && ++blocks >= faultingBlock) outputs[0][0] = recurse(inputs[0], 0);
        const bool faultsNow = FAULT_KIND == KIND_FAULT_BLOCK && ++blocks == faultingBlock;
        // Half the block is written before the fault, as a plug-in that
        // crashes halfway through would leave it.
        const int32_t written = faultsNow ? frames / 2 : frames;
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < written; ++i) outputs[c][i] = 2.0f * inputs[c][i];
        if (faultsNow) fault();
    }

    void setParameter(int32_t index, float value) override {
        if (FAULT_KIND == KIND_FAULT_PARAM) fault();
        values[index & 1] = value;
    }
    float getParameter(int32_t index) override {
        if (FAULT_KIND == KIND_FAULT_PARAM) fault();
        return values[index & 1];
    }

private:
    int32_t blocks = 0;
    int32_t program = 0;
    float values[2] = {0.25f, 0.75f};
    char chunk[8] = {'f', 'a', 'u', 'l', 't', 'i', 'n', 'g'};
};

}  // namespace

PLUGIN_ENTRY(main) { return (new Faulting(host))->record(); }
