// The process-wide list of (idle timer, host) pairs. Timers without a window
// carry no pointer of their own, so the timer procedure finds the host whose
// timer fired here.
#pragma once

#include <windows.h>

namespace ambrelink {

class VstHost;

namespace IdleTimerRegistry {

// Starts a 50 ms timer without a window on the calling thread, records it
// for the host and returns its identifier (0 when no timer could be made).
UINT_PTR startTimerFor(VstHost* host);

// Kills the timer and forgets every pair with its identifier.
void stopTimer(UINT_PTR timerId);

// The timer procedure: lets every host registered under the identifier
// apply a pending program change and idle its editor.
void CALLBACK onTimer(HWND window, UINT message, UINT_PTR timerId, DWORD time);

}  // namespace IdleTimerRegistry
}  // namespace ambrelink
