// No fault guard at all: the body is simply called. Only the guard-cost
// benchmark builds a library with this, to time the processing path with
// and without the guard; the product always has the real one.
#include "vsthost/fault_guard.h"

namespace ambrelink {

bool runUnderFaultGuard(void (*body)(void*), void* context) {
    body(context);
    return true;
}

bool runStreamingCallUnderFaultGuard(void (*body)(void*), void* context) {
    body(context);
    return true;
}

void recordModesForStreamingCalls() {}

}  // namespace ambrelink
