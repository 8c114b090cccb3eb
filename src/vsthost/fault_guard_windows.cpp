// The fault guard on 32-bit Windows: an exception registration of our own is
// linked into the thread's chain (fs:[0]) for the guarded span. The system
// offers a fault to the plug-in's own handlers first, so faults a plug-in
// handles itself stay its own business; one that nobody below us handles
// reaches our handler, which resumes the thread in a recovery routine that
// unlinks every registration made since and jumps back to the span's start.
// A span that ends either way gives the caller its floating-point modes
// back; one that caught a stack overflow puts a guard page on the stack again.
#include "vsthost/fault_guard.h"

#include <windows.h>

#include "vsthost/fault_guard_windows_shared.h"
#include "vsthost/floating_point_modes.h"

namespace ambrelink {
namespace {

using fault_guard_detail::FloatingPointModes;

// Starts with the two words the system walks: next registration, handler.
struct GuardRegistration {
    GuardRegistration* previous;
    void* handler;
    void* recoveryPoint[5];  // for __builtin_setjmp / __builtin_longjmp
    FloatingPointModes modes;  // the caller's, given back as the span ends
    DWORD faultCode;           // what the handler caught
};

GuardRegistration* chainHead() {
    GuardRegistration* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(GuardRegistration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// Entered as if called with the registration as its argument, on the part of
// the faulting stack that the abandoned frames occupied.
[[noreturn]] void __cdecl recoverFromFault(GuardRegistration* registration) {
    setChainHead(registration->previous);
    __builtin_longjmp(registration->recoveryPoint, 1);
}

extern "C" EXCEPTION_DISPOSITION __cdecl guardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                                CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!fault_guard_detail::isContainedFault(record->ExceptionCode)) return ExceptionContinueSearch;
    auto* registration = static_cast<GuardRegistration*>(establisherFrame);
    registration->faultCode = record->ExceptionCode;
    // The words just above the faulting stack pointer belong to frames we are
    // abandoning; the exception records below it are still in use while this
    // handler runs. Place the argument and a dummy return address there,
    // keeping the 16-byte alignment a call site would have.
    DWORD argumentSlot = (context->Esp + 32) & ~DWORD(15);
    reinterpret_cast<DWORD*>(argumentSlot)[0] = reinterpret_cast<DWORD>(registration);
    reinterpret_cast<DWORD*>(argumentSlot)[-1] = 0;
    context->Esp = argumentSlot - 4;
    context->Eip = reinterpret_cast<DWORD>(&recoverFromFault);
    // Our code may assume that string instructions run forwards.
    context->EFlags &= ~DWORD(0x400);
    return ExceptionContinueExecution;
}

}  // namespace

bool runUnderFaultGuard(void (*body)(void*), void* context) {
    if (__builtin_expect(!fault_guard_detail::threadStackIsPrepared(), 0)) fault_guard_detail::prepareThreadStack();
    GuardRegistration registration;
    registration.previous = chainHead();
    registration.handler = reinterpret_cast<void*>(&guardExceptionHandler);
    registration.modes.save();
    if (__builtin_setjmp(registration.recoveryPoint) != 0) {
        // recoverFromFault unlinked us. The processor comes back with the
        // plug-in's floating-point unit.
        registration.modes.restoreAfterFault();
        if (registration.faultCode == EXCEPTION_STACK_OVERFLOW) fault_guard_detail::placeStackGuard();
        return false;
    }
    setChainHead(&registration);
    body(context);
    setChainHead(registration.previous);
    registration.modes.giveBack();
    return true;
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) { return runUnderFaultGuard(body, context); }

// Every span reads the modes itself.
void recordModesForStreamingCalls() {}

}  // namespace ambrelink
