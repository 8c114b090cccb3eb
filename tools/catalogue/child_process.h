// Runs another program with a time limit and collects its standard output.
// Its standard error is discarded (plug-ins write all sorts there), unless
// the caller wants the program's own error lines with its output. When it
// ends, whatever it started and left running is ended with it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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
// The addresses a loaded library's image spans, found by any address in
// it; empty when no library holds the address.
struct LibraryImage {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};
LibraryImage libraryImageHolding(const void* address);
// How many of this process's threads started at an address in `image`:
// once the library is unloaded, each of them runs on in code that is gone.
// Windows tells a thread's start address; elsewhere this is 0.
int threadsStartedIn(const LibraryImage& image);
// Makes a fault on any thread that nothing handles end the whole process,
// as Windows does (Wine ends only the faulting thread); elsewhere that is
// what the system does anyway.
void makeUnhandledFaultsEndTheProcess();
// From now on such a fault at an address of `image` where the image is no
// longer mapped (a thread ran on into code unloaded with its library) first
// writes `line` to standard output, on a line of its own, however soon
// after the unloading it comes. Windows only.
void sayWhenFaultsAreInUnloadedCode(const LibraryImage& image, const char* line);

}  // namespace ambrelink_catalog
