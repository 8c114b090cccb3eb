// The fault guard on 64-bit Windows. There exception handlers are not a chain
// on the stack: the system finds them through each function's unwind
// information (the image's exception directory, .pdata and .xdata), walking
// the stack frame by frame from the fault. So the guarded span is a small
// function of our own, written out below, whose unwind information names a
// language-specific handler (the assembler's .seh_handler); the body runs
// as its callee. As on 32-bit Windows, the system offers a fault to the
// plug-in's own handlers first, so faults a plug-in handles itself stay its
// own business; one that nobody below us handles reaches our handler, which
// resumes the thread in a recovery routine that jumps back to where the
// span began (the abandoned frames are not unwound: they are the plug-in's).
#include "vsthost/fault_guard.h"

#include <windows.h>

namespace ambrelink {
namespace {

struct GuardFrame {
    void* recoveryPoint[5];  // for __builtin_setjmp / __builtin_longjmp
    // The caller's floating-point modes, put back after a fault.
    unsigned short x87Control;
    unsigned int sseControl;
};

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

}  // namespace
}  // namespace ambrelink

extern "C" {

// guardedCall(body, context, frame) calls body(context). Its frame: 32 bytes
// of argument space for the callee, then the GuardFrame pointer, so the
// handler finds it at the establisher frame (the stack pointer after the
// prologue) plus 32.
void ambrelinkGuardedCall(void (*body)(void*), void* context, ambrelink::GuardFrame* frame);
EXCEPTION_DISPOSITION ambrelinkGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT* context,
                                           void* dispatcherContext);

asm(R"(
    .text
    .p2align 4
    .globl ambrelinkGuardedCall
    .def ambrelinkGuardedCall; .scl 2; .type 32; .endef
    .seh_proc ambrelinkGuardedCall
ambrelinkGuardedCall:
    .seh_handler ambrelinkGuardHandler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    nop
    addq $40, %rsp
    ret
    .seh_endproc
)");

}  // extern "C"

namespace ambrelink {
namespace {

// Entered as if called with the frame as its argument, on the guarded call's
// own stack frame, which the jump abandons.
[[noreturn]] void recoverFromFault(GuardFrame* frame) { __builtin_longjmp(frame->recoveryPoint, 1); }

}  // namespace
}  // namespace ambrelink

extern "C" EXCEPTION_DISPOSITION ambrelinkGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                       CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!ambrelink::isProcessorFault(record->ExceptionCode)) return ExceptionContinueSearch;
    const DWORD64 frameBase = reinterpret_cast<DWORD64>(establisherFrame);
    auto* frame = *reinterpret_cast<ambrelink::GuardFrame**>(frameBase + 32);
    // The frame base is 16-byte aligned (the prologue made it so): a return
    // address slot just below it and the callee's argument space above it
    // are what a call would have left.
    context->Rsp = frameBase - 8;
    context->Rcx = reinterpret_cast<DWORD64>(frame);
    context->Rip = reinterpret_cast<DWORD64>(&ambrelink::recoverFromFault);
    // Our code may assume that string instructions run forwards.
    context->EFlags &= ~DWORD(0x400);
    return ExceptionContinueExecution;
}

namespace ambrelink {

bool faultGuardKeepsSseControl() { return true; }  // part of the 64-bit instruction set

bool runUnderFaultGuard(void (*body)(void*), void* context) {
    GuardFrame frame;
    asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(frame.x87Control), "=m"(frame.sseControl));
    if (__builtin_setjmp(frame.recoveryPoint) != 0) {
        // The processor comes back with the plug-in's floating-point unit:
        // values left on the x87 stack, a pending exception, its own masks.
        // Start the unit afresh (fninit raises nothing) and restore the
        // caller's modes.
        asm volatile("fninit\n\tfldcw %0\n\tldmxcsr %1" : : "m"(frame.x87Control), "m"(frame.sseControl));
        return false;
    }
    ambrelinkGuardedCall(body, context, &frame);
    return true;
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) { return runUnderFaultGuard(body, context); }

// Every span reads the modes itself.
void recordModesForStreamingCalls() {}

}  // namespace ambrelink
