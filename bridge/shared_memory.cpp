// What both platforms' shared memory has in common: it moves as a handle does.
#include "bridge/shared_memory.h"

#include <utility>

namespace ambrelink::bridge {

SharedMemory::~SharedMemory() { release(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept { *this = std::move(other); }

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        release();
        base = std::exchange(other.base, nullptr);
        length = std::exchange(other.length, 0);
        reserved = std::exchange(other.reserved, 0);
        handle = std::exchange(other.handle, ~uint64_t(0));
    }
    return *this;
}

}  // namespace ambrelink::bridge
