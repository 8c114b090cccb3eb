#include "vsthost/idle_timer_registry.h"

#include <mutex>
#include <utility>
#include <vector>

#include "vsthost/vst_host.h"

namespace ambrelink {
namespace IdleTimerRegistry {
namespace {

constexpr UINT idleIntervalMilliseconds = 50;

// Hosts are made on any thread that creates filters, so the list is locked.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::pair<UINT_PTR, VstHost*>>& registeredTimers() {
    static std::vector<std::pair<UINT_PTR, VstHost*>> timers;
    return timers;
}

}  // namespace

UINT_PTR startTimerFor(VstHost* host) {
    UINT_PTR timerId = SetTimer(nullptr, 0, idleIntervalMilliseconds, onTimer);
    if (timerId == 0) return 0;
    std::lock_guard<std::mutex> guard(registryLock());
    registeredTimers().emplace_back(timerId, host);
    return timerId;
}

void stopTimer(UINT_PTR timerId) {
    if (timerId == 0) return;
    KillTimer(nullptr, timerId);
    std::lock_guard<std::mutex> guard(registryLock());
    auto& timers = registeredTimers();
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->first == timerId)
            it = timers.erase(it);
        else
            ++it;
    }
}

void CALLBACK onTimer(HWND, UINT, UINT_PTR timerId, DWORD) {
    // The hosts are called without the lock held: they call into plug-ins,
    // which may make or destroy other hosts.
    std::vector<VstHost*> due;
    {
        std::lock_guard<std::mutex> guard(registryLock());
        for (const auto& [id, host] : registeredTimers())
            if (id == timerId) due.push_back(host);
    }
    for (VstHost* host : due) host->onIdleTick();
}

}  // namespace IdleTimerRegistry
}  // namespace ambrelink
