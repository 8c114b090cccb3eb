// The process-wide list of idle timers and their hosts. Timers without a
// window carry no pointer of their own, and their identifiers are counted
// per thread (two threads may well both hold timer 32767), so the timer
// procedure finds the host whose timer fired by thread and identifier.
#pragma once

#include <windows.h>

namespace ambrelink {

class VstHost;

namespace IdleTimerRegistry {

// Starts a 50 ms timer without a window on the calling thread, records it
// for the host and returns its identifier (0 when no timer could be made).
UINT_PTR startTimerFor(VstHost* host);

// Forgets the host's timer and kills it. A timer without a window belongs
// to the thread that made it, and only that thread can kill it: called on
// another thread, this leaves the timer to be killed at its owner's next
// tick, and until then the timer counts among the library's live objects,
// so that the library is not unloaded under it. Waits for a tick of the
// host that is running on its own thread.
void stopTimerFor(VstHost* host);

// The calling thread is ending, and its timers with it: forgets them.
void threadEnding();

// The timer procedure: lets the host registered under this thread and
// identifier apply a pending program change and idle its editor.
void CALLBACK onTimer(HWND window, UINT message, UINT_PTR timerId, DWORD time);

}  // namespace IdleTimerRegistry
}  // namespace ambrelink
