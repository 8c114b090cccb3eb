/*
 * Prints what a streaming run has to say, results on standard output and trouble on standard
 * error. The caller keeps one count of adapter messages already shown and passes it to each
 * report, so no message appears twice. Standard output is flushed before errors are printed, which
 * keeps the two in order.
 */
#include "stream_report.h"

#include <cstdio>
#include <vector>

#include "adapter_session.h"

namespace ambrelink_host {

int fail(const std::string& message) {
    std::fflush(stdout);  // keep the order of both streams when they share a pipe
    std::fprintf(stderr, "ambrelink-host: %s\n", message.c_str());
    return 1;
}

bool reportAdapterMessages(const AdapterSession& session, size_t& alreadyReported) {
    std::vector<AdapterMessage> messages = session.adapterMessages();
    std::fflush(stdout);
    // With 3 messages already reported and 5 now present, this prints indexes 3 and 4, and the
    // count becomes 5.
    for (size_t i = alreadyReported; i < messages.size(); ++i)
        std::fprintf(stderr, "ambrelink-host: the adapter reported: [%s] %s\n", messages[i].caption.c_str(),
                     messages[i].text.c_str());
    const bool anyNew = messages.size() > alreadyReported;
    alreadyReported = messages.size();
    return anyNew;
}

int giveUp(AdapterSession& session, size_t& alreadyReported, const std::string& message) {
    std::string ignored;
    // Closing must come before the report, since it can add messages. Its own error text is
    // dropped in favour of the caller's reason.
    session.close(ignored);
    reportAdapterMessages(session, alreadyReported);
    return message.empty() ? 1 : fail(message);
}

namespace {

constexpr double longRunSeconds = 30.0;  // runs this long get progress lines

}  // namespace

ProgressLine::ProgressLine(int64_t totalFrames, int sampleRate)
    : total(totalFrames), rate(sampleRate), shown(static_cast<double>(totalFrames) / sampleRate >= longRunSeconds) {}

void ProgressLine::update(int64_t done) {
    // A loop, because one update can pass several tenths: with a total of 1000, a first call with
    // 350 prints 10, 20 and 30%. Multiplying instead of dividing keeps the comparison in exact
    // integers.
    while (shown && total > 0 && nextTenth <= 10 && done * 10 >= total * nextTenth) {
        std::printf("progress: %3d%% (%.1f s of %.1f s)\n", nextTenth * 10, static_cast<double>(done) / rate,
                    static_cast<double>(total) / rate);
        std::fflush(stdout);
        ++nextTenth;
    }
}

// For example, 480000 frames at 48000 Hz handled in 0.5 s print as 10.00 s of audio at 20.0x. A
// measured time of 0 prints 0.0x instead of dividing by it.
void printProcessedLine(const StreamTotals& totals, int blockFrames, int sampleRate) {
    const double audioSeconds = static_cast<double>(totals.frames) / sampleRate;
    std::printf("processed %lld frames in %lld buffers of up to %d frames: %.2f s of audio in %.3f s "
                "(%.1fx real time)\n",
                static_cast<long long>(totals.frames), static_cast<long long>(totals.buffers), blockFrames,
                audioSeconds, totals.seconds, totals.seconds > 0 ? audioSeconds / totals.seconds : 0.0);
}

}  // namespace ambrelink_host
