// Shared memory natively: an anonymous memory file (memfd), mapped by both
// processes. Its descriptor is inherited by the bridge at start. A mapping
// with a reservation maps that much address space at once, so the file can
// grow under both views without either remapping.
#include "bridge/shared_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>


namespace ambrelink::bridge {
namespace {

constexpr uint64_t noHandle = ~uint64_t(0);

void* mapFile(int fd, size_t bytes) {
    void* view = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

}  // namespace

void SharedMemory::release() {
    if (base) munmap(base, reserved > length ? reserved : length);
    if (handle != noHandle) close(static_cast<int>(handle));
    base = nullptr;
    length = reserved = 0;
    handle = noHandle;
}

SharedMemory SharedMemory::create(size_t bytes, size_t reserve) {
    SharedMemory memory;
    const int fd = memfd_create("ambrelink-bridge", MFD_CLOEXEC);
    if (fd < 0) return memory;
    memory.handle = static_cast<uint64_t>(fd);
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) return SharedMemory();
    memory.reserved = reserve > bytes ? reserve : bytes;
    memory.base = mapFile(fd, memory.reserved);
    if (!memory.base) return SharedMemory();
    memory.length = bytes;
    return memory;
}

SharedMemory SharedMemory::open(uint64_t token, size_t bytes, size_t reserve) {
    SharedMemory memory;
    const int fd = static_cast<int>(token);
    struct stat status;
    // The file must really be as long as we are told, or a touch past its
    // end would raise a bus error.
    if (fstat(fd, &status) != 0 || static_cast<uint64_t>(status.st_size) < bytes) return memory;
    fcntl(fd, F_SETFD, FD_CLOEXEC);  // not for the plug-in's own children
    memory.handle = token;
    memory.reserved = reserve > bytes ? reserve : bytes;
    memory.base = mapFile(fd, memory.reserved);
    if (!memory.base) {
        memory.handle = noHandle;
        return memory;
    }
    memory.length = bytes;
    return memory;
}

bool SharedMemory::grow(size_t bytes) {
    if (!base || handle == noHandle || bytes > reserved) return false;
    if (bytes <= length) return true;
    if (ftruncate(static_cast<int>(handle), static_cast<off_t>(bytes)) != 0) return false;
    length = bytes;
    return true;
}

bool SharedMemory::adoptSize(size_t bytes) {
    if (!base || handle == noHandle || bytes > reserved) return false;
    struct stat status;
    if (fstat(static_cast<int>(handle), &status) != 0 || static_cast<uint64_t>(status.st_size) < bytes) return false;
    length = bytes;
    return true;
}

void SharedMemory::setInheritable(bool) {}

void SharedMemory::closeHandle() {}

}  // namespace ambrelink::bridge
