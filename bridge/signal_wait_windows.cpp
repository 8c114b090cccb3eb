// Waits on Windows: a spin, then the event together with the peer's process
// handle, so that either wakes the wait.
#include <windows.h>

#include "bridge/signal_wait.h"

namespace ambrelink::bridge {
namespace {

HANDLE asHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

inline void relax() { YieldProcessor(); }

double ticksPerMicrosecond() {
    static const double ticks = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1e6;
    }();
    return ticks;
}

long long now() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

}  // namespace

bool PeerWatch::gone() const {
    return handle != -1 && handle != 0 && WaitForSingleObject(asHandle(handle), 0) == WAIT_OBJECT_0;
}

WaitStyle styleForThisThread() { return IsGUIThread(FALSE) ? WaitStyle::sentMessages : WaitStyle::quiet; }

void postSignal(const Wakeable& signal) {
    SignalWord& word = *signal.word;
    word.sequence.fetch_add(1, std::memory_order_seq_cst);
    if (word.sleeping.load(std::memory_order_seq_cst)) SetEvent(asHandle(signal.event));
}

WaitResult waitSignal(const Wakeable& signal, uint32_t seen, const PeerWatch& peer, uint32_t timeoutMs, bool spin,
                      WaitStyle style) {
    SignalWord& word = *signal.word;
    const ULONGLONG start = GetTickCount64();
    if (spin) {
        const long long spinEnd = now() + static_cast<long long>(spinMicroseconds * ticksPerMicrosecond());
        for (uint32_t round = 0;; ++round) {
            if (word.sequence.load(std::memory_order_acquire) != seen) return WaitResult::posted;
            relax();
            if ((round & 63) == 63 && now() >= spinEnd) break;
        }
    }
    HANDLE handles[2] = {asHandle(signal.event), asHandle(peer.handle)};
    const DWORD handleCount = (peer.handle == -1 || peer.handle == 0) ? 1 : 2;
    for (;;) {
        word.sleeping.store(1, std::memory_order_seq_cst);
        if (word.sequence.load(std::memory_order_seq_cst) != seen) {
            word.sleeping.store(0, std::memory_order_relaxed);
            return WaitResult::posted;
        }
        DWORD limit = INFINITE;
        if (timeoutMs != waitForever) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent >= timeoutMs) {
                word.sleeping.store(0, std::memory_order_relaxed);
                return WaitResult::timedOut;
            }
            limit = static_cast<DWORD>(timeoutMs - spent);
        }
        DWORD woken;
        if (style == WaitStyle::sentMessages) {
            woken = MsgWaitForMultipleObjects(handleCount, handles, FALSE, limit, QS_SENDMESSAGE);
            if (woken == WAIT_OBJECT_0 + handleCount) {
                // Handles the messages other threads (and processes) sent
                // this window thread, so that they are not left waiting on it.
                MSG message;
                PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            }
        } else {
            woken = WaitForMultipleObjects(handleCount, handles, FALSE, limit);
        }
        word.sleeping.store(0, std::memory_order_relaxed);
        if (word.sequence.load(std::memory_order_acquire) != seen) return WaitResult::posted;
        if (woken == WAIT_OBJECT_0 + 1 && handleCount == 2) return WaitResult::peerGone;
        if (woken == WAIT_FAILED) return WaitResult::peerGone;
    }
}

}  // namespace ambrelink::bridge
