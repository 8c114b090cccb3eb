// What the streaming commands (process, render) tell their user while and
// after they run: errors, the adapter's own messages, a progress line at
// every tenth of a long run, and the closing "processed ..." line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ambrelink_host {

class AdapterSession;

// Prints "ambrelink-host: message" on standard error; returns 1, the exit status.
int fail(const std::string& message);

// Prints what the adapter showed since the first `alreadyReported`
// messages; true if it showed anything new.
bool reportAdapterMessages(const AdapterSession& session, size_t& alreadyReported);

// Gives up once the adapter is open. The filter is released first: a plug-in
// that crashed before the adapter's idle timer had its turn is reported as
// the filter goes, and that message is printed too. An empty `message` means
// the reason was printed already. Returns 1, the exit status.
int giveUp(AdapterSession& session, size_t& alreadyReported, const std::string& message);

struct StreamTotals {
    int64_t frames = 0;
    int64_t buffers = 0;
    double seconds = 0;  // wall-clock time from Run to Stop
};

// Prints a line at every tenth of a run of 30 s of audio or more.
class ProgressLine {
public:
    ProgressLine(int64_t totalFrames, int sampleRate);
    void update(int64_t done);

private:
    int64_t total;
    int rate;
    bool shown;
    int nextTenth = 1;
};

// "processed N frames in B buffers of up to F frames: ... (Nx real time)"
void printProcessedLine(const StreamTotals& totals, int blockFrames, int sampleRate);

}  // namespace ambrelink_host
