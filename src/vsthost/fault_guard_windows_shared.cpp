#include "vsthost/fault_guard_windows_shared.h"

#include <cstdint>

namespace ambrelink::fault_guard_detail {

bool isContainedFault(DWORD code) {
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
    // Reported with the room the system keeps below the guard page; the
    // span resumes far above it and restores the guard (restoreStackGuard).
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return false;
    }
}

namespace {

// The room an overflow is reported in: the thread's stack guarantee
// (SetThreadStackGuarantee) as whole pages, and at least what the system
// keeps by default (two pages on 64-bit Windows, one on 32-bit).
uintptr_t overflowRoom(uintptr_t page) {
    ULONG guarantee = 0;  // 0 asks for the present size
    if (!SetThreadStackGuarantee(&guarantee)) guarantee = 0;
    const uintptr_t least = page * (sizeof(void*) == 8 ? 2 : 1);
    const uintptr_t room = (guarantee + page - 1) / page * page;
    return room > least ? room : least;
}

}  // namespace

void placeStackGuard() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uintptr_t page = system.dwPageSize;

    volatile char here = 0;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(const_cast<char*>(&here), &region, sizeof region) == 0) return;
    const uintptr_t reservationStart = reinterpret_cast<uintptr_t>(region.AllocationBase);
    const uintptr_t currentPage = reinterpret_cast<uintptr_t>(&here) & ~(page - 1);
    // Below the guard: the reservation's last page, which is never used,
    // and the room.
    const uintptr_t guard = reservationStart + page + overflowRoom(page);
    if (currentPage < guard + 2 * page) return;  // too deep already to do any good

    // A guard between that place and this frame is as good.
    for (uintptr_t at = guard; at < currentPage;) {
        if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0 ||
            reinterpret_cast<uintptr_t>(region.AllocationBase) != reservationStart)
            break;
        if (region.State == MEM_COMMIT && (region.Protect & PAGE_GUARD)) return;
        at = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    void* const guardPage = reinterpret_cast<void*>(guard);
    DWORD previous = 0;
    if (VirtualAlloc(guardPage, page, MEM_COMMIT, PAGE_READWRITE))
        VirtualProtect(guardPage, page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

const DWORD stackGuardSlot = TlsAlloc();

namespace {

// The slot goes with the library; freeing it clears it on every thread.
struct StackGuardSlotRelease {
    ~StackGuardSlotRelease() {
        if (stackGuardSlot != TLS_OUT_OF_INDEXES) TlsFree(stackGuardSlot);
    }
} stackGuardSlotRelease;

}  // namespace

void prepareThreadStack() {
    placeStackGuard();
    TlsSetValue(stackGuardSlot, reinterpret_cast<void*>(1));
}

}  // namespace ambrelink::fault_guard_detail
