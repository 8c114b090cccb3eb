// Memory that the adapter and its bridge process both map: the region of
// channels, and the audio area, which the adapter makes larger as longer
// blocks need it. The adapter creates each one; the bridge opens it from
// the token the adapter hands over (an inherited or duplicated handle's
// value on Windows, an inherited descriptor natively).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambrelink::bridge {

class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // A new, zero-filled mapping of `bytes`; empty when the system refused.
    // Natively `reserve` bytes of address space are kept for it, so that
    // grow can make it larger in place up to that size.
    static SharedMemory create(size_t bytes, size_t reserve = 0);
    // The mapping the peer made, of `bytes` (and natively `reserve`).
    static SharedMemory open(uint64_t token, size_t bytes, size_t reserve = 0);

    // Natively: makes the mapping `bytes` long in place (within its
    // reservation); the peer's view grows with it. False when it cannot.
    bool grow(size_t bytes);
    // The peer's view after the creator grew it.
    bool adoptSize(size_t bytes);

    bool valid() const { return base != nullptr; }
    uint8_t* data() const { return static_cast<uint8_t*>(base); }
    size_t size() const { return length; }
    // What the peer needs to open this mapping.
    uint64_t token() const { return handle; }
    // Lets the handle be inherited by a child process started next (Windows).
    void setInheritable(bool inheritable);
    // Closes the handle but keeps the view (the peer has its own by now).
    void closeHandle();

private:
    void release();

    void* base = nullptr;
    size_t length = 0;
    size_t reserved = 0;
    uint64_t handle = ~uint64_t(0);
};

}  // namespace ambrelink::bridge
