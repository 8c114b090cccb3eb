// The fault guard off Windows. One set of handlers for the fault signals
// serves the whole process: installed when the first span starts, kept for
// as long as the library is loaded, and chained to the handlers that were
// there before. A fault on a thread inside a span jumps back to where that
// span began; any other fault is passed on to the previous handler (the
// default action, or a sanitizer's report), so our own faults still crash
// loudly.
//
// Entering and leaving a span makes no system call and costs a few
// instructions: the handlers are installed once, the span list is a
// thread-local pointer, and the recovery point is the compiler's own
// non-local goto (it keeps the frame and stack pointers and the address to
// go on at; everything else is reloaded from the frame after the jump), so
// neither the registers nor the signal mask are saved. The slow path after
// a fault puts the signal mask and the floating-point modes back by hand.
#include "vsthost/fault_guard.h"

#include <fenv.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#if defined(__i386__)
#include <cpuid.h>
#endif

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ambrelink {
namespace {

// The processor's faults, and the stop a thread raises on itself with abort
// (a failed assertion): real plug-ins assert on what they do not expect,
// such as a block length, and that must not end the host either.
constexpr int guardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int guardedSignalCount = sizeof guardedSignals / sizeof guardedSignals[0];

#if defined(__x86_64__)
constexpr bool processorHasSseUnit = true;  // part of the 64-bit instruction set
#elif defined(__i386__)
// stmxcsr and ldmxcsr are illegal on a processor without the SSE unit.
// Decided once, as the library starts (false until then, which is safe).
bool askProcessorForSseUnit() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE) != 0;
}
const bool processorHasSseUnit = askProcessorForSseUnit();
#else
constexpr bool processorHasSseUnit = false;
#endif

// The caller's floating-point modes: the kernel runs a signal handler with
// a fresh unit, and the jump back keeps it. Reading them is the dearest part
// of entering a span (the processor lets the floating-point work still in
// flight finish first), which is why streaming calls take them from the
// thread's record instead (see ThreadSpans).
struct FloatingPointModes {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t x87Control;
    uint32_t sseControl;
    void save() {
        asm volatile("fnstcw %0" : "=m"(x87Control));
        if (processorHasSseUnit) asm volatile("stmxcsr %0" : "=m"(sseControl));
    }
    // fninit empties the x87 stack and drops pending exceptions; it raises none.
    void restore() const {
        asm volatile("fninit\n\tfldcw %0" : : "m"(x87Control));
        if (processorHasSseUnit) asm volatile("ldmxcsr %0" : : "m"(sseControl));
    }
#else
    fenv_t environment;
    void save() { fegetenv(&environment); }
    void restore() const { fesetenv(&environment); }
#endif
};

struct GuardedSpan {
    void* recoveryPoint[5];  // for __builtin_setjmp / __builtin_longjmp
    GuardedSpan* outer;
    int faultSignal;
    FloatingPointModes modes;  // read by nested spans only
};

// A streaming call reads the modes afresh only every this many calls.
constexpr unsigned streamingCallsPerReading = 64;

// What the spans of one thread share: the innermost span running, and the
// record of the thread's floating-point modes that streaming calls restore.
// recordModesForStreamingCalls (as each buffer arrives) and every span that
// runs outside all others read the modes and bring the record up to date,
// and so does every streaming call of that kind the record has served
// `streamingCallsPerReading` times: a thread that changes its modes between
// two calls of its own (a host setting a rounding mode before it loads a
// plug-in, or between two buffers) gets them back exactly.
// Nested spans run inside plug-in code, under modes of the plug-in's, and
// always read them.
//
// Initial-exec TLS of plain data is a plain load from the thread's block,
// with no call that could allocate, which also makes it safe to read from
// the signal handler on any thread.
struct ThreadSpans {
    GuardedSpan* innermost;
    FloatingPointModes modes;
    unsigned streamingCallsUntilReading;  // 0: none recorded yet, or due again
};
__attribute__((tls_model("initial-exec"))) thread_local ThreadSpans threadSpans;

std::atomic<bool> handlersInstalled{false};
std::mutex installLock;
struct sigaction previousActions[guardedSignalCount];

void passToPreviousHandler(int signalNumber, siginfo_t* info, void* machineContext) {
    const struct sigaction* previous = nullptr;
    for (int i = 0; i < guardedSignalCount; ++i)
        if (guardedSignals[i] == signalNumber) previous = &previousActions[i];
    if (previous && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction) {
        previous->sa_sigaction(signalNumber, info, machineContext);
        return;
    }
    if (previous && !(previous->sa_flags & SA_SIGINFO) && previous->sa_handler != SIG_DFL &&
        previous->sa_handler != SIG_IGN) {
        previous->sa_handler(signalNumber);
        return;
    }
    // Default action: let the signal end the process as it would have. The
    // signal is blocked while this handler runs, so the raised one arrives
    // as soon as the handler returns.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// A stop sent by another process (kill -ABRT) is meant for the process:
// only the one this thread raised itself is the plug-in's.
bool raisedByThisThread(int signalNumber, const siginfo_t* info) {
    return signalNumber != SIGABRT || (info && info->si_code == SI_TKILL && info->si_pid == getpid());
}

void onFaultSignal(int signalNumber, siginfo_t* info, void* machineContext) {
    GuardedSpan* span = threadSpans.innermost;
    if (span && raisedByThisThread(signalNumber, info)) {
        span->faultSignal = signalNumber;
#if defined(__SANITIZE_ADDRESS__)
        // The frames jumped over no longer exist: their stack is clean.
        __asan_handle_no_return();
#endif
        __builtin_longjmp(span->recoveryPoint, 1);
    }
    passToPreviousHandler(signalNumber, info, machineContext);
}

// Out of line: the fast path keeps a small frame.
__attribute__((noinline)) void installHandlers() {
    std::lock_guard<std::mutex> guard(installLock);
    if (handlersInstalled.load(std::memory_order_relaxed)) return;
    struct sigaction action = {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < guardedSignalCount; ++i) sigaction(guardedSignals[i], &action, &previousActions[i]);
    handlersInstalled.store(true, std::memory_order_release);
}

// The handlers live in this library: when it is unloaded they must not stay
// behind. Whatever was installed before gets its place back, unless someone
// has installed a handler of their own over ours meanwhile.
struct HandlerRemoval {
    ~HandlerRemoval() {
        std::lock_guard<std::mutex> guard(installLock);
        if (!handlersInstalled.load(std::memory_order_relaxed)) return;
        for (int i = 0; i < guardedSignalCount; ++i) {
            struct sigaction current = {};
            sigaction(guardedSignals[i], nullptr, &current);
            if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == onFaultSignal)
                sigaction(guardedSignals[i], &previousActions[i], nullptr);
        }
        handlersInstalled.store(false, std::memory_order_relaxed);
    }
} handlerRemoval;

// After a fault: the handler left by a jump, so the signal it was running
// for is still blocked on this thread.
__attribute__((noinline)) void unblockSignal(int signalNumber) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace

bool faultGuardKeepsSseControl() { return processorHasSseUnit; }

namespace {

// The start of a span of either kind: it becomes the innermost once its
// recovery point is set. A span outside all others restores the thread's
// record after a fault (one that is not a streaming call, or a streaming
// call whose turn it is, has just brought it up to date); a nested span
// restores the modes it read itself.
inline void prepareSpan(GuardedSpan& span, bool streamingCall) {
    if (!handlersInstalled.load(std::memory_order_acquire)) installHandlers();
    ThreadSpans& thread = threadSpans;
    span.outer = thread.innermost;
    if (__builtin_expect(span.outer != nullptr, 0)) {
        span.modes.save();
    } else if (streamingCall && __builtin_expect(thread.streamingCallsUntilReading != 0, 1)) {
        --thread.streamingCallsUntilReading;
    } else {
        thread.modes.save();
        thread.streamingCallsUntilReading = streamingCallsPerReading - 1;
    }
}

// After the jump back from the handler.
inline bool recoverSpan(const GuardedSpan& span) {
    threadSpans.innermost = span.outer;
    (span.outer ? span.modes : threadSpans.modes).restore();
    unblockSignal(span.faultSignal);
    return false;
}

}  // namespace

void recordModesForStreamingCalls() {
    ThreadSpans& thread = threadSpans;
    if (thread.innermost) return;
    thread.modes.save();
    thread.streamingCallsUntilReading = streamingCallsPerReading - 1;
}

// The two kinds differ only in prepareSpan's choice; each has a frame of its
// own, since a function with a recovery point cannot be inlined.
bool runUnderFaultGuard(void (*body)(void*), void* context) {
    GuardedSpan span;
    prepareSpan(span, false);
    if (__builtin_setjmp(span.recoveryPoint) != 0) return recoverSpan(span);
    threadSpans.innermost = &span;
    body(context);
    threadSpans.innermost = span.outer;
    return true;
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) {
    GuardedSpan span;
    prepareSpan(span, true);
    if (__builtin_setjmp(span.recoveryPoint) != 0) return recoverSpan(span);
    threadSpans.innermost = &span;
    body(context);
    threadSpans.innermost = span.outer;
    return true;
}

}  // namespace ambrelink
