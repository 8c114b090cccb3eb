// Shared memory on Windows: a section backed by the paging file, mapped by
// both processes. The bridge inherits the region's handle at start; a
// larger audio area is a new section whose handle the adapter duplicates
// into the bridge.
#include "bridge/shared_memory.h"

#include <windows.h>


namespace ambrelink::bridge {
namespace {

constexpr uint64_t noHandle = ~uint64_t(0);

HANDLE asHandle(uint64_t token) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(token)); }

}  // namespace

void SharedMemory::release() {
    if (base) UnmapViewOfFile(base);
    closeHandle();
    base = nullptr;
    length = reserved = 0;
}

SharedMemory SharedMemory::create(size_t bytes, size_t) {
    SharedMemory memory;
    const uint64_t size = bytes;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                        static_cast<DWORD>(size & 0xFFFFFFFFu), nullptr);
    if (!section) return memory;
    memory.handle = reinterpret_cast<uintptr_t>(section);
    memory.base = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (!memory.base) return SharedMemory();
    memory.length = bytes;
    return memory;
}

SharedMemory SharedMemory::open(uint64_t token, size_t bytes, size_t) {
    SharedMemory memory;
    memory.base = MapViewOfFile(asHandle(token), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (!memory.base) return memory;
    // A section shorter than we are told gives a shorter view: refuse it.
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(memory.base, &region, sizeof region) == 0 || region.RegionSize < bytes) {
        UnmapViewOfFile(memory.base);
        memory.base = nullptr;
        return memory;
    }
    memory.handle = token;
    memory.length = bytes;
    return memory;
}

// Sections do not grow: a larger area is a new one.
bool SharedMemory::grow(size_t bytes) { return bytes <= length; }

bool SharedMemory::adoptSize(size_t bytes) { return bytes <= length; }

void SharedMemory::setInheritable(bool inheritable) {
    if (handle != noHandle) SetHandleInformation(asHandle(handle), HANDLE_FLAG_INHERIT, inheritable ? HANDLE_FLAG_INHERIT : 0);
}

void SharedMemory::closeHandle() {
    if (handle != noHandle) CloseHandle(asHandle(handle));
    handle = noHandle;
}

}  // namespace ambrelink::bridge
