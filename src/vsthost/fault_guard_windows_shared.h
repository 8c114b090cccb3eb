// What the two Windows forms of the fault guard (fault_guard_windows.cpp,
// 32-bit, and fault_guard_windows_x64.cpp) share: which exceptions are
// faults a span catches, and keeping the thread's stack able to report an
// overflow.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstddef>

namespace ambrelink::fault_guard_detail {

// The processor's faults, and an overflow of the thread's stack. Breakpoints
// and single steps belong to debuggers; exceptions a program raises itself
// (C++ exceptions among them) are its own.
bool isContainedFault(DWORD code);

// A thread's stack is one reservation that grows downwards, with a guard
// page below the part in use. Touching it makes the system move the guard
// down a page; once the guard reaches the room kept for handling an
// overflow (the thread's stack guarantee), the system reports
// EXCEPTION_STACK_OVERFLOW instead, in that room, and leaves no guard. A
// second overflow would then find no room to be reported in, and the
// system would end the process; and a stack whose only guard lies inside
// that room from the start (Wine's 64-bit threads) has none for the first.
//
// Puts a guard page just above that room, unless the thread has a guard
// above it already: as the C runtime's _resetstkoflw does after an
// overflow, and before a thread's first span. The caller must be well
// above the room (a span's own frame is).
void placeStackGuard();

// The thread's environment block, through its own address in the block's
// NT_TIB (the toolchain's NtCurrentTeb does the same, with a warning).
inline TEB* threadEnvironmentBlock() {
    TEB* block;
#if defined(__x86_64__)
    asm("movq %%gs:%c1, %0" : "=r"(block) : "i"(offsetof(NT_TIB, Self)));
#else
    asm("movl %%fs:%c1, %0" : "=r"(block) : "i"(offsetof(NT_TIB, Self)));
#endif
    return block;
}

// Whether placeStackGuard has run on this thread since it started: one read
// of a slot in the thread's environment block.
extern const DWORD stackGuardSlot;
inline bool threadStackIsPrepared() {
    if (stackGuardSlot >= 64) return true;  // no slot of our own: nothing is done ahead
    return threadEnvironmentBlock()->TlsSlots[stackGuardSlot] != nullptr;
}
// The first span on a thread: placeStackGuard, then marks the thread.
void prepareThreadStack();

}  // namespace ambrelink::fault_guard_detail
