// A plug-in that faults on purpose in every block and handles the fault
// itself with the system's structured exception handling, as plug-ins do
// that probe memory or guard their own inner loops. It is not broken: a
// host must leave the fault to the plug-in's handler and go on using it.
// It doubles its input, after the fault, so a test can tell that the
// block ran to its end. Windows only.
#include <windows.h>

#include "plugin_kit.h"

extern "C" {

// Reads through a null pointer under a handler of its own and returns
// normally once the handler has dealt with the fault.
void probeUnderOwnHandler();

#if defined(__x86_64__)
// The shape of a compiled __try/__except: a scope in the function's unwind
// information, handled by the C runtime's language-specific handler, whose
// filter accepts the fault; the system then unwinds to the __except block.
LONG probeFilter(EXCEPTION_POINTERS*, void*) { return EXCEPTION_EXECUTE_HANDLER; }

asm(R"(
    .text
    .globl probeUnderOwnHandler
    .def probeUnderOwnHandler; .scl 2; .type 32; .endef
    .seh_proc probeUnderOwnHandler
probeUnderOwnHandler:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
.LprobeBegin:
    xorl %eax, %eax
    movl (%rax), %eax
    nop
.LprobeEnd:
.LprobeHandled:
    addq $40, %rsp
    ret
    .seh_handler __C_specific_handler, @except
    .seh_handlerdata
    .long 1
    .rva .LprobeBegin, .LprobeEnd, probeFilter, .LprobeHandled
    .text
    .seh_endproc
)");
#else
// An exception registration of its own on the thread's chain, whose handler
// resumes the code after the faulting read.
void probeResume();

EXCEPTION_DISPOSITION __cdecl probeHandler(EXCEPTION_RECORD* record, void*, CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return ExceptionContinueSearch;
    context->Eip = reinterpret_cast<DWORD>(&probeResume);
    return ExceptionContinueExecution;
}

asm(R"(
    .text
    .globl _probeUnderOwnHandler
_probeUnderOwnHandler:
    pushl $_probeHandler
    pushl %fs:0
    movl %esp, %fs:0
    xorl %eax, %eax
    movl (%eax), %eax
    .globl _probeResume
_probeResume:
    popl %fs:0
    addl $4, %esp
    ret
)");
#endif

}  // extern "C"

namespace {

class SelfHandling : public plugin_kit::Plugin {
public:
    explicit SelfHandling(audioMasterCallback host)
        : Plugin(host, 0x53656c66 /* Self */, 1, 1, effFlagsCanReplacing) {}

protected:
    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        probeUnderOwnHandler();
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = 2.0f * inputs[c][i];
    }
    void setParameter(int32_t, float value) override {
        probeUnderOwnHandler();
        parameter = value;
    }
    float getParameter(int32_t) override { return parameter; }

private:
    float parameter = 0.0f;
};

}  // namespace

PLUGIN_ENTRY(main) { return (new SelfHandling(host))->record(); }
