// Plug-ins that a host must refuse or survive. One source, built once per
// kind with BROKEN_KIND set to the kind's number.
#include "plugin_exports.h"

#define KIND_NO_ENTRY 1
#define KIND_NULL_RECORD 2
#define KIND_NULL_DISPATCHER 3
#define KIND_BAD_MAGIC 4
#define KIND_FAULT_OPEN 5
#define KIND_FAULT_DIVIDE 6
#define KIND_FAULT_FPU 7
#define KIND_FAULT_LOAD 8
#define KIND_HANG_OPEN 9
#define KIND_ABORT_OPEN 10
#define KIND_FAULT_SSE 11
#define KIND_FLOOD_OPEN 12

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

[[maybe_unused]] AEffect brokenRecord;

#if BROKEN_KIND == KIND_FAULT_SSE
// A plug-in whose arithmetic runs on SSE (all of it on 64-bit, most of it
// in today's 32-bit builds) with the zero-division exception unmasked in
// MXCSR, dividing by zero: the fault comes from the SSE unit, not the x87.
__attribute__((target("sse"))) void divideByZeroOnSse() {
    static const unsigned int zeroDivideUnmasked = 0x1F80 & ~0x0200u;
    static const float one = 1.0f;
    asm volatile(
        "ldmxcsr %0\n\t"
        "xorps %%xmm0, %%xmm0\n\t"
        "movss %1, %%xmm1\n\t"
        "divss %%xmm0, %%xmm1\n\t"
        :
        : "m"(zeroDivideUnmasked), "m"(one)
        : "xmm0", "xmm1");
}
#endif

intptr_t VSTCALLBACK brokenDispatcher(AEffect*, int32_t opcode, int32_t, intptr_t value, void*, float) {
#if BROKEN_KIND == KIND_FAULT_OPEN
    if (opcode == effOpen) {
        // A write through a null pointer, kept by the volatile.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
#elif BROKEN_KIND == KIND_HANG_OPEN
    if (opcode == effOpen) {
        // Never answers: waits for good, as a plug-in waiting for a licence
        // server or a dead lock would.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
#elif BROKEN_KIND == KIND_ABORT_OPEN
    if (opcode == effOpen) {
        // Ends the whole process, past any fault guard. On Windows abort
        // does (the runtime exits at once); elsewhere the guard contains an
        // abort like a fault, so this plug-in quits the process as one that
        // gives up on it does.
#ifdef _WIN32
        std::abort();
#else
        std::_Exit(EXIT_FAILURE);
#endif
    }
#elif BROKEN_KIND == KIND_FLOOD_OPEN
    if (opcode == effOpen) {
        // Never answers, and writes to its standard output all the while, as
        // a plug-in caught in a loop of debugging output would.
        static char line[4096];
        std::memset(line, '#', sizeof line);
        for (;;) std::fwrite(line, 1, sizeof line, stdout);
    }
#elif BROKEN_KIND == KIND_FAULT_DIVIDE
    if (opcode == effSetBlockSize) {
        volatile intptr_t divisor = 0;
        return value / divisor;
    }
#elif BROKEN_KIND == KIND_FAULT_FPU
    if (opcode == effOpen) {
        // Leaves the processor as a careless plug-in might at the moment it
        // faults: zero division unmasked in the x87 control word, the x87
        // stack full, the direction flag set, and then a floating-point zero
        // division, raised at the fwait.
        static const unsigned short zeroDivideUnmasked = 0x037B;
        asm volatile(
            "fldcw %0\n\t"
            "fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\t"
            "fldz\n\t"
            "fld1\n\t"
            "std\n\t"
            "fdiv %%st(1), %%st\n\t"
            "fwait\n\t"
            "cld\n\t"
            :
            : "m"(zeroDivideUnmasked)
            : "memory", "cc");
    }
#elif BROKEN_KIND == KIND_FAULT_SSE
    if (opcode == effOpen) divideByZeroOnSse();
#endif
    return 0;
}

#if BROKEN_KIND == KIND_FAULT_LOAD
// Faults in the library's own start-up code, while the system's loader
// maps it: before any entry function could be called.
__attribute__((constructor)) void faultWhileTheLibraryLoads() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
#endif

}  // namespace

#if BROKEN_KIND == KIND_NO_ENTRY
// Exports something, but not under any entry-point name.
PLUGIN_EXPORT int notAnEntryPoint() { return brokenDispatcher(nullptr, 0, 0, 0, nullptr, 0.0f) == 0; }
#else
PLUGIN_ENTRY(main) {
    (void)host;
    brokenRecord.magic = kEffectMagic;
    brokenRecord.dispatcher = &brokenDispatcher;
    brokenRecord.numInputs = 2;
    brokenRecord.numOutputs = 2;
#if BROKEN_KIND == KIND_NULL_RECORD
    return nullptr;
#elif BROKEN_KIND == KIND_NULL_DISPATCHER
    brokenRecord.dispatcher = nullptr;
#elif BROKEN_KIND == KIND_BAD_MAGIC
    brokenRecord.magic = 0x50747356;  // "VstP" the wrong way round
#endif
    return &brokenRecord;
}
#endif
