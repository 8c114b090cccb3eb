// The bridge as a process on Windows. The bridge inherits the region's
// section, the audio area's, the six wake-up events and a handle of its
// host's process (SYNCHRONIZE only), all made inheritable just for the
// moment of its start, under a lock, so that no other bridge started at
// the same time inherits them. It joins a job that ends it when the host's
// process ends, and watches that handle itself as well.
//
// It is not started suspended: a host killed between the bridge's creation
// and its resumption would leave it suspended for good, outside the job and
// unable to watch. Running at once, it watches the host from its first
// moments; it loads nothing before the host asks, which comes only after it
// is in the job.
#include "bridge/bridge_process.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace ambrelink::bridge {
namespace {

HANDLE asHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t asValue(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

std::mutex startLock;

void setInheritable(intptr_t handle, bool inheritable) {
    if (handle) SetHandleInformation(asHandle(handle), HANDLE_FLAG_INHERIT, inheritable ? HANDLE_FLAG_INHERIT : 0);
}

// One job for every bridge of this process: closing the host's process
// closes its handle to the job, and the job ends every process in it.
HANDLE bridgeJob() {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

}  // namespace

BridgeProcess::~BridgeProcess() {
    if (started) {
        if (!waitForEnd(0)) terminate();
        waitForEnd(5000);
    }
    if (processWatch.handle != -1) CloseHandle(asHandle(processWatch.handle));
    for (auto& pair : events)
        for (intptr_t event : pair)
            if (event) CloseHandle(asHandle(event));
    if (hostProcessForBridge) CloseHandle(asHandle(hostProcessForBridge));
}

bool BridgeProcess::prepare(RegionHeader& header) {
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        for (int direction = 0; direction < 2; ++direction) {
            HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (!event) return false;
            events[channel][direction] = asValue(event);
            header.eventHandles[channel][direction] = static_cast<uint32_t>(asValue(event));
        }
    }
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0))
        return false;
    hostProcessForBridge = asValue(self);
    header.hostProcessHandle = static_cast<uint32_t>(hostProcessForBridge);
    header.hostProcessId = GetCurrentProcessId();
    return true;
}

bool BridgeProcess::start(const char* program, SharedMemory& region, SharedMemory& audio) {
    char commandLine[600];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\" --serve %llu %llu", program,
                  static_cast<unsigned long long>(region.token()), static_cast<unsigned long long>(audio.token()));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    BOOL made;
    {
        std::lock_guard<std::mutex> hold(startLock);
        region.setInheritable(true);
        audio.setInheritable(true);
        for (auto& pair : events)
            for (intptr_t event : pair) setInheritable(event, true);
        setInheritable(hostProcessForBridge, true);
        made = CreateProcessA(program, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        region.setInheritable(false);
        audio.setInheritable(false);
        for (auto& pair : events)
            for (intptr_t event : pair) setInheritable(event, false);
        setInheritable(hostProcessForBridge, false);
    }
    if (!made) return false;
    // A host that runs in a job of its own which allows no other may refuse
    // this; the bridge then still ends itself when it sees the host go.
    if (HANDLE job = bridgeJob()) AssignProcessToJobObject(job, process.hProcess);
    CloseHandle(process.hThread);
    started = true;
    id = process.dwProcessId;
    processWatch.handle = asValue(process.hProcess);
    return true;
}

void BridgeProcess::terminate() {
    if (started) TerminateProcess(asHandle(processWatch.handle), 1);
}

bool BridgeProcess::waitForEnd(uint32_t milliseconds) {
    if (!started) return true;
    return WaitForSingleObject(asHandle(processWatch.handle), milliseconds) == WAIT_OBJECT_0;
}

uint64_t BridgeProcess::shareHandle(uint64_t handle) {
    HANDLE copy = nullptr;
    if (!started || !DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)),
                                     asHandle(processWatch.handle), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return ~uint64_t(0);
    return reinterpret_cast<uintptr_t>(copy);
}

namespace {

DWORD WINAPI watchHost(LPVOID watched) {
    WaitForSingleObject(static_cast<HANDLE>(watched), INFINITE);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

}  // namespace

void endWithHost(const PeerWatch& host) {
    HANDLE watcher = CreateThread(nullptr, 0, &watchHost, asHandle(host.handle), 0, nullptr);
    if (watcher) CloseHandle(watcher);
}

const char* bridgeProgramName(bool sixtyFourBit) {
    return sixtyFourBit ? "ambrelink-bridge64.exe" : "ambrelink-bridge32.exe";
}

}  // namespace ambrelink::bridge
