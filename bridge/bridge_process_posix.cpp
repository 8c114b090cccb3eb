// The bridge as a process natively: started with posix_spawn, its mappings
// and the read end of a pipe on fixed descriptors. The bridge watches the
// pipe: when the host's process ends, in any way, the kernel closes the
// write end and the bridge ends too. The host watches the bridge through a
// pidfd, which becomes readable when the bridge ends.
#include "bridge/bridge_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace ambrelink::bridge {
namespace {

// Where the bridge finds what it inherits.
constexpr int regionDescriptor = 3;
constexpr int audioDescriptor = 4;
constexpr int hostAliveDescriptor = 5;

int pidfdOf(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

BridgeProcess::~BridgeProcess() {
    if (hostAliveWriteEnd >= 0) close(hostAliveWriteEnd);
    if (started) {
        if (!waitForEnd(0)) terminate();
        waitpid(static_cast<pid_t>(id), nullptr, 0);
    }
    if (processWatch.handle >= 0) close(static_cast<int>(processWatch.handle));
}

bool BridgeProcess::prepare(RegionHeader& header) {
    header.hostProcessId = static_cast<uint32_t>(getpid());
    return true;
}

bool BridgeProcess::start(const char* program, SharedMemory& region, SharedMemory& audio) {
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0) return false;
    // Copies above the fixed numbers, so that no descriptor is moved onto
    // itself (which would keep it closed on exec).
    const int sources[3] = {fcntl(static_cast<int>(region.token()), F_DUPFD_CLOEXEC, 10),
                            fcntl(static_cast<int>(audio.token()), F_DUPFD_CLOEXEC, 10),
                            fcntl(alive[0], F_DUPFD_CLOEXEC, 10)};
    close(alive[0]);
    hostAliveWriteEnd = alive[1];
    bool ok = sources[0] >= 0 && sources[1] >= 0 && sources[2] >= 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sources[0], regionDescriptor);
    posix_spawn_file_actions_adddup2(&actions, sources[1], audioDescriptor);
    posix_spawn_file_actions_adddup2(&actions, sources[2], hostAliveDescriptor);
    std::string regionArgument = std::to_string(regionDescriptor);
    std::string audioArgument = std::to_string(audioDescriptor);
    std::string aliveArgument = std::to_string(hostAliveDescriptor);
    char serve[] = "--serve";
    char* arguments[] = {const_cast<char*>(program), serve, regionArgument.data(), audioArgument.data(),
                         aliveArgument.data(), nullptr};
    pid_t pid = 0;
    if (ok) ok = posix_spawn(&pid, program, &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int source : sources)
        if (source >= 0) close(source);
    if (!ok) return false;
    started = true;
    id = static_cast<uint32_t>(pid);
    processWatch.handle = pidfdOf(pid);
    return true;
}

void BridgeProcess::terminate() {
    if (started) kill(static_cast<pid_t>(id), SIGKILL);
}

bool BridgeProcess::waitForEnd(uint32_t milliseconds) {
    if (!started) return true;
    if (processWatch.handle < 0) return false;
    pollfd watched{static_cast<int>(processWatch.handle), POLLIN, 0};
    return poll(&watched, 1, static_cast<int>(milliseconds)) > 0;
}

uint64_t BridgeProcess::shareHandle(uint64_t handle) { return handle; }

void endWithHost(const PeerWatch& host) {
    const int watched = static_cast<int>(host.handle);
    std::thread([watched] {
        pollfd hangUp{watched, POLLIN, 0};
        while (poll(&hangUp, 1, -1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }).detach();
}

const char* bridgeProgramName(bool) { return "ambrelink-bridge"; }

}  // namespace ambrelink::bridge
