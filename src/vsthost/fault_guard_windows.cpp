// The fault guard on 32-bit Windows: an exception registration of our own is
// linked into the thread's chain (fs:[0]) for the guarded span. The system
// offers a fault to the plug-in's own handlers first, so faults a plug-in
// handles itself stay its own business; one that nobody below us handles
// reaches our handler, which resumes the thread in a recovery routine that
// unlinks every registration made since and jumps back to the span's start.
#include "vsthost/fault_guard.h"

#include <windows.h>

#include <cpuid.h>

namespace ambrelink {
namespace {

// stmxcsr and ldmxcsr belong to the SSE unit: on a processor without it
// (the library still runs there, with the plain conversions) they are
// illegal instructions, so the SSE control word is kept only where cpuid
// reports the unit. Decided once, as the library starts; before that the
// flag reads false, which keeps nothing and is safe everywhere.
bool askProcessorForSseUnit() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE) != 0;
}

const bool processorHasSseUnit = askProcessorForSseUnit();

// Starts with the two words the system walks: next registration, handler.
struct GuardRegistration {
    GuardRegistration* previous;
    void* handler;
    void* recoveryPoint[5];  // for __builtin_setjmp / __builtin_longjmp
    // The caller's floating-point modes, put back after a fault.
    unsigned short x87Control;
    unsigned int sseControl;
};

GuardRegistration* chainHead() {
    GuardRegistration* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(GuardRegistration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

bool isProcessorFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    // What the system reports for floating-point exceptions of the SSE
    // unit (in a 32-bit process, for every one of them).
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
        return true;
    default:
        // Breakpoints and single steps belong to debuggers; a stack
        // overflow leaves no stack to recover on.
        return false;
    }
}

// Entered as if called with the registration as its argument, on the part of
// the faulting stack that the abandoned frames occupied.
[[noreturn]] void __cdecl recoverFromFault(GuardRegistration* registration) {
    setChainHead(registration->previous);
    __builtin_longjmp(registration->recoveryPoint, 1);
}

extern "C" EXCEPTION_DISPOSITION __cdecl guardExceptionHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                                CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!isProcessorFault(record->ExceptionCode)) return ExceptionContinueSearch;
    auto* registration = static_cast<GuardRegistration*>(establisherFrame);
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

bool faultGuardKeepsSseControl() { return processorHasSseUnit; }

bool runUnderFaultGuard(void (*body)(void*), void* context) {
    GuardRegistration registration;
    registration.previous = chainHead();
    registration.handler = reinterpret_cast<void*>(&guardExceptionHandler);
    asm volatile("fnstcw %0" : "=m"(registration.x87Control));
    if (processorHasSseUnit) asm volatile("stmxcsr %0" : "=m"(registration.sseControl));
    if (__builtin_setjmp(registration.recoveryPoint) != 0) {
        // recoverFromFault unlinked us. The processor comes back with the
        // plug-in's floating-point unit: values left on the x87 stack, a
        // pending exception, its own masks. Start the unit afresh (fninit
        // raises nothing) and restore the caller's modes.
        asm volatile("fninit\n\tfldcw %0" : : "m"(registration.x87Control));
        if (processorHasSseUnit) asm volatile("ldmxcsr %0" : : "m"(registration.sseControl));
        return false;
    }
    setChainHead(&registration);
    body(context);
    setChainHead(registration.previous);
    return true;
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) { return runUnderFaultGuard(body, context); }

// Every span reads the modes itself.
void recordModesForStreamingCalls() {}

}  // namespace ambrelink
