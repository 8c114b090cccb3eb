#include "checked_call.h"

#if defined(__i386__)
// uint32_t hostAbiPushWordsAndCall(function, words, count, moved), cdecl.
// The stack is aligned to 16 bytes at the call, with at least 64 zero
// bytes above the arguments; EBX keeps the caller's stack pointer and EDI
// the one right before the pushes, both preserved by any callee.
asm(R"(
    .text
    .globl _hostAbiPushWordsAndCall
_hostAbiPushWordsAndCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal (,%ecx,4), %edx
    movl %ebx, %eax
    subl $64, %eax
    subl %edx, %eax
    andl $-16, %eax
    addl %edx, %eax
    movl %eax, %esp
    movl %eax, %edi
1:  cmpl %ebx, %eax
    jae 2f
    movl $0, (%eax)
    addl $4, %eax
    jmp 1b
2:  testl %ecx, %ecx
    jz 3f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 2b
3:  movl 8(%ebp), %eax
    call *%eax
    movl %esp, %ecx
    subl %edi, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %ebx, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
#endif
