// Runs another program with a time limit and collects its standard output.
// Its standard error is discarded (plug-ins write all sorts there), unless
// the caller wants the program's own error lines with its output. When it
// ends, whatever it started and left running is ended with it.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace ambrelink_catalog {

struct ChildRun {
    enum class End { Exited, Crashed, TimedOut, Cancelled, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1;      // when Exited
    std::string crash;      // when Crashed: the signal or exception, in words
    std::string output;     // standard output
};

// Of what a program writes to its standard output, at least the last this
// many bytes are kept, and at most twice as many: a plug-in that floods it
// while it hangs must not fill the memory. The probe's report comes last.
inline constexpr size_t keptOutputBytes = size_t{1} << 20;

// Drops the oldest output once there is too much (seldom, so that the cost
// stays low however much comes).
inline void keepOutputTail(std::string& output) {
    if (output.size() > 2 * keptOutputBytes) output.erase(0, output.size() - keptOutputBytes);
}

// A run ends early, its program stopped, once `cancel` (when given) is set.
enum class ChildErrors { Discard, WithOutput };
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds,
                  ChildErrors errors = ChildErrors::Discard, const std::atomic<bool>* cancel = nullptr);

// This program's own file, to start it again as the probing process.
std::string thisProgramPath();

// For the probing process. The threads this process runs now.
int threadsInThisProcess();
// Makes a fault on any thread that nothing handles end the whole process,
// as Windows does (Wine ends only the faulting thread); elsewhere that is
// what the system does anyway.
void makeUnhandledFaultsEndTheProcess();

}  // namespace ambrelink_catalog
