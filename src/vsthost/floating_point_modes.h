// The floating-point modes of the calling thread as the fault guard keeps
// them around a call into a plug-in: the x87 control word and, where the
// processor has the SSE unit, the SSE control word (MXCSR). A plug-in may
// change either (unmask an exception, set a rounding mode or flush-to-zero)
// and return, or fault with them changed; the host's own code after it must
// run under the host's modes again. Shared by the guard's forms in
// fault_guard_posix.cpp, fault_guard_windows.cpp and
// fault_guard_windows_x64.cpp.
#pragma once

#include <cstdint>

#if !defined(__x86_64__) && !defined(__i386__)
#include <cstring>
#include <fenv.h>
#endif

namespace ambrelink::fault_guard_detail {

#if defined(__x86_64__)
constexpr bool processorHasSseUnit = true;  // part of the 64-bit instruction set
#elif defined(__i386__)
// stmxcsr and ldmxcsr are illegal on a processor without the SSE unit.
// Decided once, as the library starts (false until then, which keeps
// nothing and is safe everywhere); floating_point_modes.cpp.
extern const bool processorHasSseUnit;
#else
constexpr bool processorHasSseUnit = false;
#endif

struct FloatingPointModes {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t x87Control;
    uint32_t sseControl;

    void save() {
        asm volatile("fnstcw %0" : "=m"(x87Control));
        if (processorHasSseUnit) asm volatile("stmxcsr %0" : "=m"(sseControl));
    }

    // After a fault: the plug-in's unit may hold values on the x87 stack, a
    // pending exception and its own masks. fninit empties the stack and
    // drops what is pending (it raises nothing); then the modes go back.
    void restoreAfterFault() const {
        asm volatile("fninit\n\tfldcw %0" : : "m"(x87Control));
        if (processorHasSseUnit) asm volatile("ldmxcsr %0" : : "m"(sseControl));
    }

    // After a call that returned. The x87 control word is read and loaded
    // again only where the call left it different; an x87 exception the
    // plug-in left pending is dropped first (fnclex), so that it cannot
    // strike in the host's next x87 instruction. MXCSR is loaded without
    // being read: reading it waits for the SSE work still in flight (on
    // some processors that is most of the guard's cost on the streaming
    // path), loading it does not, and loading the value it has changes
    // nothing but the exception flags the call set.
    void giveBack() const {
        uint16_t x87Now;
        asm volatile("fnstcw %0" : "=m"(x87Now));
        if (__builtin_expect(x87Now != x87Control, 0)) asm volatile("fnclex\n\tfldcw %0" : : "m"(x87Control));
        if (processorHasSseUnit) asm volatile("ldmxcsr %0" : : "m"(sseControl));
    }
#else
    fenv_t environment;
    void save() { fegetenv(&environment); }
    void restoreAfterFault() const { fesetenv(&environment); }
    void giveBack() const {
        fenv_t now;
        fegetenv(&now);
        if (std::memcmp(&now, &environment, sizeof now) != 0) fesetenv(&environment);
    }
#endif
};

}  // namespace ambrelink::fault_guard_detail
