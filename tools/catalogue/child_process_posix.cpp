#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ambrelink_catalog {

std::string thisProgramPath() {
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

int threadsInThisProcess() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

// The system tells no thread's start routine: the probe has only the wait
// for a fault here.
LibraryImage libraryImageHolding(const void*) { return {}; }
int threadsStartedIn(const LibraryImage&) { return 0; }

void makeUnhandledFaultsEndTheProcess() {}
void sayWhenFaultsAreInUnloadedCode(const LibraryImage&, const char*) {}

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds,
                  ChildErrors errors, const std::atomic<bool>* cancel) {
    ChildRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return run;
    }
    if (child == 0) {
        // Its own process group, so whatever it starts ends with it.
        ::setpgid(0, 0);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        if (errors == ChildErrors::WithOutput) {
            ::dup2(pipeEnds[1], STDERR_FILENO);
        } else {
            int discard = ::open("/dev/null", O_WRONLY);
            if (discard >= 0) ::dup2(discard, STDERR_FILENO);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(pipeEnds[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool open = true;
    bool timedOut = false;
    bool cancelled = false;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (cancel && cancel->load()) {
            cancelled = true;
            break;
        }
        if (open) {
            pollfd wait{pipeEnds[0], POLLIN, 0};
            int ready = ::poll(&wait, 1, static_cast<int>(left.count() < 50 ? left.count() : 50));
            if (ready > 0) {
                char buffer[4096];
                ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
                if (got > 0) {
                    run.output.append(buffer, static_cast<size_t>(got));
                    keepOutputTail(run.output);
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    open = false;
            }
        } else {
            ::usleep(10000);
        }
        // The program may end while something it started keeps the pipe open.
        reaped = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (timedOut || cancelled) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);
        run.end = cancelled ? ChildRun::End::Cancelled : ChildRun::End::TimedOut;
        return run;
    }
    // Whatever it wrote before it ended.
    if (open) {
        ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            run.output.append(buffer, static_cast<size_t>(got));
            keepOutputTail(run.output);
        }
    }
    ::close(pipeEnds[0]);
    ::kill(-child, SIGKILL);  // anything it left running
    if (WIFSIGNALED(status)) {
        run.end = ChildRun::End::Crashed;
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        run.crash = "signal " + std::to_string(signal) + (name ? std::string(", ") + name : std::string());
    } else {
        run.end = ChildRun::End::Exited;
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace ambrelink_catalog
