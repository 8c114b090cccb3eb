#include "vsthost/idle_timer_registry.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "catalog/library_state.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace IdleTimerRegistry {
namespace {

constexpr UINT idleIntervalMilliseconds = 50;

struct RegisteredTimer {
    DWORD thread;
    UINT_PTR id;
    // Null once the host is gone while its timer lives on: the owning
    // thread kills the timer at its next tick.
    VstHost* host;
    // Ticks of the host running now (a tick can nest, when it shows a
    // message box whose loop runs the timer again).
    int ticking = 0;
};
using TimerEntry = std::shared_ptr<RegisteredTimer>;

// Hosts are made and destroyed on any thread, so the list is locked.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::condition_variable& tickEnded() {
    static std::condition_variable ended;
    return ended;
}

std::vector<TimerEntry>& registeredTimers() {
    static std::vector<TimerEntry> timers;
    return timers;
}

void forget(const TimerEntry& entry) {
    auto& timers = registeredTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), entry), timers.end());
}

}  // namespace

UINT_PTR startTimerFor(VstHost* host) {
    UINT_PTR timerId = SetTimer(nullptr, 0, idleIntervalMilliseconds, onTimer);
    if (timerId == 0) return 0;
    std::lock_guard<std::mutex> guard(registryLock());
    registeredTimers().push_back(std::make_shared<RegisteredTimer>(RegisteredTimer{GetCurrentThreadId(), timerId, host}));
    return timerId;
}

void stopTimerFor(VstHost* host) {
    std::unique_lock<std::mutex> guard(registryLock());
    auto& timers = registeredTimers();
    auto found = std::find_if(timers.begin(), timers.end(), [host](const TimerEntry& entry) { return entry->host == host; });
    if (found == timers.end()) return;
    TimerEntry entry = *found;
    if (entry->thread == GetCurrentThreadId()) {
        KillTimer(nullptr, entry->id);
        forget(entry);
        return;
    }
    entry->host = nullptr;
    objectCreated();
    tickEnded().wait(guard, [&entry] { return entry->ticking == 0; });
}

void threadEnding() {
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> guard(registryLock());
    auto& timers = registeredTimers();
    for (auto it = timers.begin(); it != timers.end();) {
        if ((*it)->thread != thread) {
            ++it;
            continue;
        }
        KillTimer(nullptr, (*it)->id);
        if (!(*it)->host) objectDestroyed();
        it = timers.erase(it);
    }
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
    const DWORD thread = GetCurrentThreadId();
    TimerEntry entry;
    VstHost* host = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        auto& timers = registeredTimers();
        auto found = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& candidate) {
            return candidate->thread == thread && candidate->id == timerId;
        });
        if (found == timers.end()) return;
        entry = *found;
        if (!entry->host) {
            // Its host was destroyed on another thread; this is the thread
            // that can kill the timer.
            if (entry->ticking == 0) {
                KillTimer(nullptr, timerId);
                forget(entry);
                objectDestroyed();
            }
            return;
        }
        host = entry->host;
        ++entry->ticking;
    }
    // Called without the lock held: the host calls into its plug-in, which
    // may make or destroy other hosts.
    host->onIdleTick();
    {
        std::lock_guard<std::mutex> guard(registryLock());
        --entry->ticking;
    }
    tickEnded().notify_all();
}

}  // namespace IdleTimerRegistry
}  // namespace ambrelink
