// Holds one COM reference and returns it when it goes out of scope.
#pragma once

#include <windows.h>

namespace ambrelink_host {

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* get() const { return pointer; }
    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }

    // For calls that hand out a new reference.
    Interface** out() {
        reset();
        return &pointer;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }

    // Takes over a reference the caller already holds.
    void adopt(Interface* object) {
        reset();
        pointer = object;
    }

    void reset() {
        if (pointer) pointer->Release();
        pointer = nullptr;
    }

private:
    Interface* pointer = nullptr;
};

}  // namespace ambrelink_host
