// The fault guard off Windows. One set of handlers for the fault signals
// serves the whole process: installed when the first span starts, kept for
// as long as the library is loaded, and chained to the handlers that were
// there before. A fault on a thread inside a span jumps back to where that
// span began; any other fault is passed on to the previous handler (the
// default action, or a sanitizer's report), so our own faults still crash
// loudly. The handlers run on an alternate signal stack, which every thread
// that calls into a plug-in gets as its first span starts (unless it has
// one already): a plug-in that overflows its thread's stack leaves no room
// on it for a handler.
//
// Entering and leaving a span makes no system call and costs a few
// instructions: the handlers and the thread's signal stack are set up once,
// the span list is a thread-local pointer, and the recovery point is the
// compiler's own non-local goto (it keeps the frame and stack pointers and
// the address to go on at; everything else is reloaded from the frame
// after the jump), so neither the registers nor the signal mask are saved.
// Leaving reads the floating-point control words and loads them again only
// if the plug-in changed them. The slow path after a fault puts the signal
// mask and the floating-point modes back by hand.
#include "vsthost/fault_guard.h"

#include "vsthost/floating_point_modes.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ambrelink {
namespace {

using fault_guard_detail::FloatingPointModes;

// The processor's faults, and the stop a thread raises on itself with abort
// (a failed assertion): real plug-ins assert on what they do not expect,
// such as a block length, and that must not end the host either.
constexpr int guardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int guardedSignalCount = sizeof guardedSignals / sizeof guardedSignals[0];

// One span, in the frame of the call that runs it. The caller's
// floating-point modes are given back when it ends: the kernel runs a
// signal handler with a fresh unit, and the jump back keeps it; a call that
// returns may have changed them too. Reading them is the dearest part of
// entering a span (the processor lets the floating-point work still in
// flight finish first), which is why streaming calls take them from the
// thread's record instead (see ThreadSpans).
struct GuardedSpan {
    void* recoveryPoint[5];  // for __builtin_setjmp / __builtin_longjmp
    GuardedSpan* outer;
    int faultSignal;
    FloatingPointModes modes;  // read by nested spans only
};

// A streaming call reads the modes afresh only every this many calls.
constexpr unsigned streamingCallsPerReading = 64;

// What the spans of one thread share: the innermost span running, and the
// record of the thread's floating-point modes that spans outside all others
// give back.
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
    bool prepared;  // the handlers are in place and the thread has its signal stack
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

// Signal stacks: one per thread that enters a span, made as its first span
// starts and given back as the thread ends (the key's destructor runs
// then). Beneath each lies a page with no access, so that a handler that
// outgrows it faults instead of writing over other memory.
constexpr size_t signalStackBytes = 64 * 1024;  // also room for a sanitizer's report
pthread_key_t signalStackKey;
bool signalStackKeyMade = false;

size_t pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

size_t signalStackMappingBytes() {
    size_t bytes = signalStackBytes;
#ifdef _SC_SIGSTKSZ
    // What the processor's signal frames need, where the system says.
    const long asked = sysconf(_SC_SIGSTKSZ);
    if (asked > 0 && static_cast<size_t>(asked) > bytes) bytes = static_cast<size_t>(asked);
#endif
    const size_t page = pageBytes();
    return page + (bytes + page - 1) / page * page;
}

// As a thread ends (and for the thread that unloads the library): stops
// using the stack if it is still this thread's, then unmaps it.
void releaseSignalStack(void* mapping) {
    const size_t page = pageBytes();
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(mapping) + page) {
        if (current.ss_flags & SS_ONSTACK) return;  // cannot happen outside a handler; keep it then
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(mapping, signalStackMappingBytes());
}

// A thread that has a signal stack already (the host's, a sanitizer's)
// keeps it. Without memory for one the thread goes on without it: every
// fault but an overflow of its stack is still contained.
void giveThreadASignalStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    const size_t page = pageBytes();
    const size_t mappingBytes = signalStackMappingBytes();
    void* mapping = mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    stack_t ours = {};
    ours.ss_sp = static_cast<char*>(mapping) + page;
    ours.ss_size = mappingBytes - page;
    if (mprotect(mapping, page, PROT_NONE) != 0 || pthread_setspecific(signalStackKey, mapping) != 0 ||
        sigaltstack(&ours, nullptr) != 0) {
        pthread_setspecific(signalStackKey, nullptr);
        munmap(mapping, mappingBytes);
    }
}

void installHandlers() {
    std::lock_guard<std::mutex> guard(installLock);
    if (handlersInstalled.load(std::memory_order_relaxed)) return;
    signalStackKeyMade = pthread_key_create(&signalStackKey, releaseSignalStack) == 0;
    struct sigaction action = {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < guardedSignalCount; ++i) sigaction(guardedSignals[i], &action, &previousActions[i]);
    handlersInstalled.store(true, std::memory_order_release);
}

// Once per thread, as its first span starts. Out of line: the fast path
// keeps a small frame.
__attribute__((noinline)) void prepareThread(ThreadSpans& thread) {
    if (!handlersInstalled.load(std::memory_order_acquire)) installHandlers();
    if (signalStackKeyMade) giveThreadASignalStack();
    thread.prepared = true;
}

// The handlers live in this library: when it is unloaded they must not stay
// behind. Whatever was installed before gets its place back, unless someone
// has installed a handler of their own over ours meanwhile. The unloading
// thread gives its signal stack back now; the stacks of threads still
// running stay theirs (no thread can take another's away), and are no
// longer released when they end, since the code that would do so goes.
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
        if (signalStackKeyMade) {
            if (void* mapping = pthread_getspecific(signalStackKey)) releaseSignalStack(mapping);
            pthread_key_delete(signalStackKey);
            signalStackKeyMade = false;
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

// The start of a span of either kind: it becomes the innermost once its
// recovery point is set. A span outside all others gives back the
// thread's record (one that is not a streaming call, or a streaming call
// whose turn it is, has just brought it up to date); a nested span gives
// back the modes it read itself.
inline void prepareSpan(GuardedSpan& span, bool streamingCall) {
    ThreadSpans& thread = threadSpans;
    if (__builtin_expect(!thread.prepared, 0)) prepareThread(thread);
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
    (span.outer ? span.modes : threadSpans.modes).restoreAfterFault();
    unblockSignal(span.faultSignal);
    return false;
}

// After the body returned: the modes the span was entered under, where the
// plug-in left others.
inline bool finishSpan(const GuardedSpan& span) {
    ThreadSpans& thread = threadSpans;
    thread.innermost = span.outer;
    (span.outer ? span.modes : thread.modes).giveBack();
    return true;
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
    return finishSpan(span);
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) {
    GuardedSpan span;
    prepareSpan(span, true);
    if (__builtin_setjmp(span.recoveryPoint) != 0) return recoverSpan(span);
    threadSpans.innermost = &span;
    body(context);
    return finishSpan(span);
}

}  // namespace ambrelink
