// Waits natively: a spin, then a futex on the shared word (shared between
// processes, so not a private futex), woken in slices to look at the peer.
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "bridge/signal_wait.h"

namespace ambrelink::bridge {
namespace {

// How often a sleeping wait looks at the peer.
constexpr uint32_t peerLookMilliseconds = 20;

void futexWait(std::atomic<uint32_t>& word, uint32_t expected, uint32_t milliseconds) {
    timespec limit{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, &limit, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

bool PeerWatch::gone() const {
    if (handle < 0) return false;
    pollfd watched{static_cast<int>(handle), POLLIN, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

WaitStyle styleForThisThread() { return WaitStyle::quiet; }

void postSignal(const Wakeable& signal) {
    SignalWord& word = *signal.word;
    word.sequence.fetch_add(1, std::memory_order_seq_cst);
    if (word.sleeping.load(std::memory_order_seq_cst)) futexWake(word.sequence);
}

WaitResult waitSignal(const Wakeable& signal, uint32_t seen, const PeerWatch& peer, uint32_t timeoutMs, bool spin,
                      WaitStyle) {
    SignalWord& word = *signal.word;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (spin) {
        const Clock::time_point spinEnd = start + std::chrono::microseconds(spinMicroseconds);
        for (uint32_t round = 0;; ++round) {
            if (word.sequence.load(std::memory_order_acquire) != seen) return WaitResult::posted;
            relax();
            if ((round & 63) == 63 && Clock::now() >= spinEnd) break;
        }
    }
    for (;;) {
        word.sleeping.store(1, std::memory_order_seq_cst);
        if (word.sequence.load(std::memory_order_seq_cst) != seen) {
            word.sleeping.store(0, std::memory_order_relaxed);
            return WaitResult::posted;
        }
        uint32_t slice = peerLookMilliseconds;
        if (timeoutMs != waitForever) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (spent >= timeoutMs) {
                word.sleeping.store(0, std::memory_order_relaxed);
                return WaitResult::timedOut;
            }
            if (timeoutMs - spent < slice) slice = static_cast<uint32_t>(timeoutMs - spent) + 1;
        }
        futexWait(word.sequence, seen, slice);
        word.sleeping.store(0, std::memory_order_relaxed);
        if (word.sequence.load(std::memory_order_acquire) != seen) return WaitResult::posted;
        if (peer.gone()) {
            // It may have posted just before it ended.
            return word.sequence.load(std::memory_order_acquire) != seen ? WaitResult::posted : WaitResult::peerGone;
        }
    }
}

}  // namespace ambrelink::bridge
