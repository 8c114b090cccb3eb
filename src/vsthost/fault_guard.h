// Runs a piece of work that calls into a plug-in's code and survives a
// processor fault raised there: the work is abandoned where it faulted and
// the caller learns that it did not finish. Every call the host makes into a
// plug-in goes through here, on whatever thread makes it; guarded spans nest
// (a plug-in that calls the host, which calls the plug-in again) and belong
// to the thread that runs them. The mechanism is the platform's own: see
// fault_guard_posix.cpp, fault_guard_windows.cpp (32-bit) and
// fault_guard_windows_x64.cpp.
#pragma once

namespace ambrelink {

// Runs body(context) on the calling thread. Returns true when the body ran to
// its end, false when a processor fault on this thread inside it (an access
// violation or bus error, a division by zero, an illegal instruction, an
// overflow of the thread's stack) was caught, or off Windows an abort the
// thread raised (a failed assertion); the innermost span running on the
// thread catches it, and the thread can catch the next one. The caller's
// floating-point modes (the control words of the x87 and SSE units) are
// given back when the span ends, after a fault and after a body that
// returned with them changed. Faults
// on other threads, and faults outside every span, are left to whoever
// handled them before. Off Windows, a thread gets an alternate signal stack
// as its first span starts, unless it has one, for as long as it runs.
// The body is left by a long jump: it must keep no object with a destructor
// on its stack while it calls code that may fault.
bool runUnderFaultGuard(void (*body)(void*), void* context);

// The same for a call the streaming path makes for every buffer (the
// plug-in's processing), where reading the floating-point modes at entry
// would be a noticeable part of the buffer's cost. Off Windows the modes
// given back after the call come from the thread's own record instead,
// taken by recordModesForStreamingCalls as each buffer arrives, by the
// thread's last span that ran outside all others, and renewed every few
// dozen streaming calls: a caller that changes its modes between streaming
// calls records them before the next. On Windows reading them is cheap, and
// this is runUnderFaultGuard.
bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context);

// Brings the calling thread's record of its floating-point modes up to date
// for the streaming calls that follow. The filter calls it as each buffer
// arrives, before its conversions leave floating-point work in flight, which
// makes the reading cheaper than at the plug-in call: a host that changes
// its modes between two buffers gets exactly those back after the plug-in's
// calls in the next one. Does nothing inside a span (nested spans read their own)
// and on Windows.
void recordModesForStreamingCalls();

// Whether spans keep and restore the SSE control word (MXCSR) besides the
// x87 one: wherever the processor has the SSE unit, which is always the
// case on x86_64; without the unit its instructions would be illegal.
bool faultGuardKeepsSseControl();

// The same for a callable object (typically a lambda that captures by
// reference and stores the plug-in's answer).
template <typename Body> bool runUnderFaultGuard(Body& body) {
    return runUnderFaultGuard([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}
template <typename Body> bool runStreamingCallUnderFaultGuard(Body& body) {
    return runStreamingCallUnderFaultGuard([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

}  // namespace ambrelink
