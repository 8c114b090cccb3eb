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
// A span that ends either way gives the caller its floating-point modes
// back; one that caught a stack overflow puts a guard page on the stack again.
#include "vsthost/fault_guard.h"

#include <windows.h>

#include "vsthost/fault_guard_windows_shared.h"
#include "vsthost/floating_point_modes.h"

namespace ambrelink {
namespace {

struct GuardFrame {
    void* recoveryPoint[5];  // for __builtin_setjmp / __builtin_longjmp
    fault_guard_detail::FloatingPointModes modes;  // the caller's, given back as the span ends
    DWORD faultCode;                               // what the handler caught
};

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
    if (!ambrelink::fault_guard_detail::isContainedFault(record->ExceptionCode)) return ExceptionContinueSearch;
    const DWORD64 frameBase = reinterpret_cast<DWORD64>(establisherFrame);
    auto* frame = *reinterpret_cast<ambrelink::GuardFrame**>(frameBase + 32);
    frame->faultCode = record->ExceptionCode;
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

bool runUnderFaultGuard(void (*body)(void*), void* context) {
    if (__builtin_expect(!fault_guard_detail::threadStackIsPrepared(), 0)) fault_guard_detail::prepareThreadStack();
    GuardFrame frame;
    frame.modes.save();
    if (__builtin_setjmp(frame.recoveryPoint) != 0) {
        // The processor comes back with the plug-in's floating-point unit.
        frame.modes.restoreAfterFault();
        if (frame.faultCode == EXCEPTION_STACK_OVERFLOW) fault_guard_detail::placeStackGuard();
        return false;
    }
    ambrelinkGuardedCall(body, context, &frame);
    frame.modes.giveBack();
    return true;
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) { return runUnderFaultGuard(body, context); }

// Every span reads the modes itself.
void recordModesForStreamingCalls() {}

}  // namespace ambrelink
