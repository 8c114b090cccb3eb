// Waking the other process and waiting for it. A wait spins briefly first
// (a round trip of a buffer usually comes back within that), then sleeps in
// the kernel: on an event on Windows, on a futex over the shared word
// natively. It always watches the peer too, so a peer that died ends the
// wait at once instead of at its time limit.
#pragma once

#include <cstdint>

#include "bridge/bridge_protocol.h"

namespace ambrelink::bridge {

enum class WaitResult { posted, timedOut, peerGone };

constexpr uint32_t waitForever = 0xFFFFFFFFu;

// The process on the other side, as a wait watches it.
struct PeerWatch {
    // Windows: a handle of the process (SYNCHRONIZE), signalled when it ends.
    // Natively: a descriptor that becomes readable or hung up when it ends
    // (a pidfd of the bridge, or the host's end of a pipe).
    intptr_t handle = -1;
    // The process has ended (a quick look, without waiting).
    bool gone() const;
};

// One direction of a channel: the shared word and, on Windows, the event
// that wakes a sleeper.
struct Wakeable {
    SignalWord* word = nullptr;
    intptr_t event = 0;  // Windows: the auto-reset event's handle
};

// Bumps the word and wakes the peer if it sleeps.
void postSignal(const Wakeable& signal);

enum class WaitStyle {
    quiet,  // a thread without windows
    sentMessages,  // a window thread: messages other threads send it are handled while it waits
};

// The style for the calling thread: sentMessages on a thread with windows.
WaitStyle styleForThisThread();

// Waits until the word's sequence is no longer `seen`; `spin` allows the
// short spin first. timeoutMs may be waitForever.
WaitResult waitSignal(const Wakeable& signal, uint32_t seen, const PeerWatch& peer, uint32_t timeoutMs, bool spin,
                      WaitStyle style);

// How long a wait spins before it sleeps, in microseconds.
constexpr uint32_t spinMicroseconds = 50;

}  // namespace ambrelink::bridge
