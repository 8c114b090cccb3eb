// Runs a piece of work that calls into a plug-in's code and survives a
// processor fault raised there: the work is abandoned where it faulted and
// the caller learns that it did not finish.
#pragma once

namespace ambrelink {

// Runs body(context) on the calling thread. Returns true when the body ran to
// its end, false when a processor fault on this thread inside it (an access
// violation or bus error, a division by zero, an illegal instruction) was
// caught. Faults on other threads are left to whoever handled them before.
// The body is left by a long jump: it must keep no object with a destructor
// on its stack while it calls code that may fault.
bool runUnderFaultGuard(void (*body)(void*), void* context);

}  // namespace ambrelink
