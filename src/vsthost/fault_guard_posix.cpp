// The fault guard off Windows: handlers for the fault signals are installed
// while at least one guarded span runs; a fault on a thread inside one jumps
// back to where that span began, any other is passed to the handler that
// was there before (the default action, or a sanitizer's report).
#include "vsthost/fault_guard.h"

#include <fenv.h>
#include <setjmp.h>
#include <signal.h>

#include <mutex>

namespace ambrelink {
namespace {

constexpr int guardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int guardedSignalCount = sizeof guardedSignals / sizeof guardedSignals[0];

struct GuardedSpan {
    sigjmp_buf recoveryPoint;
    GuardedSpan* outer;
};

thread_local GuardedSpan* innermostSpan = nullptr;

std::mutex handlersLock;
int spansRunning = 0;
struct sigaction previousActions[guardedSignalCount];

const struct sigaction* previousActionFor(int signalNumber) {
    for (int i = 0; i < guardedSignalCount; ++i)
        if (guardedSignals[i] == signalNumber) return &previousActions[i];
    return nullptr;
}

void passToPreviousHandler(int signalNumber, siginfo_t* info, void* machineContext) {
    const struct sigaction* previous = previousActionFor(signalNumber);
    if (previous && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction) {
        previous->sa_sigaction(signalNumber, info, machineContext);
        return;
    }
    if (previous && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN) {
        previous->sa_handler(signalNumber);
        return;
    }
    // Default action: let the signal end the process as it would have.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void onFaultSignal(int signalNumber, siginfo_t* info, void* machineContext) {
    if (GuardedSpan* span = innermostSpan) siglongjmp(span->recoveryPoint, 1);
    passToPreviousHandler(signalNumber, info, machineContext);
}

void installHandlers() {
    std::lock_guard<std::mutex> guard(handlersLock);
    if (spansRunning++ > 0) return;
    struct sigaction action = {};
    action.sa_sigaction = onFaultSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < guardedSignalCount; ++i) sigaction(guardedSignals[i], &action, &previousActions[i]);
}

void restoreHandlers() {
    std::lock_guard<std::mutex> guard(handlersLock);
    if (--spansRunning > 0) return;
    for (int i = 0; i < guardedSignalCount; ++i) sigaction(guardedSignals[i], &previousActions[i], nullptr);
}

}  // namespace

bool runUnderFaultGuard(void (*body)(void*), void* context) {
    GuardedSpan span;
    span.outer = innermostSpan;
    // The kernel runs the handler with a fresh floating-point unit, and the
    // jump back keeps it: the caller's rounding and exception modes are put
    // back by hand.
    fenv_t callersModes;
    fegetenv(&callersModes);
    installHandlers();
    bool finished = false;
    if (sigsetjmp(span.recoveryPoint, 1) == 0) {
        innermostSpan = &span;
        body(context);
        finished = true;
    } else {
        fesetenv(&callersModes);
    }
    innermostSpan = span.outer;
    restoreHandlers();
    return finished;
}

}  // namespace ambrelink
