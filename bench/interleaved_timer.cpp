#include "interleaved_timer.h"

#include <algorithm>
#include <chrono>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsFor(const std::function<void()>& work, int64_t calls) {
    const Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < calls; ++i) work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Enough calls for one batch to last about the given time.
int64_t callsPerBatch(const std::function<void()>& work, double batchSeconds) {
    int64_t calls = 1;
    for (;;) {
        const double seconds = secondsFor(work, calls);
        if (seconds >= batchSeconds / 4 || calls >= (int64_t(1) << 30)) {
            const double perCall = seconds / static_cast<double>(calls);
            return std::max<int64_t>(1, static_cast<int64_t>(batchSeconds / std::max(perCall, 1e-12)));
        }
        calls *= 4;
    }
}

}  // namespace

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2.0;
}

double CaseTimes::median() const { return bench::median(perRound); }

double medianRatio(const CaseTimes& a, const CaseTimes& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.perRound.size() && i < b.perRound.size(); ++i)
        if (b.perRound[i] > 0.0) ratios.push_back(a.perRound[i] / b.perRound[i]);
    return median(ratios);
}

std::vector<CaseTimes> timeInterleaved(const std::vector<TimedCase>& cases, const TimerSettings& settings) {
    std::vector<int64_t> calls(cases.size());
    for (size_t c = 0; c < cases.size(); ++c) {
        if (cases[c].beforeBatch) cases[c].beforeBatch();
        secondsFor(cases[c].run, 16);
        calls[c] = callsPerBatch(cases[c].run, settings.batchSeconds);
        if (settings.maxCallsPerBatch > 0) calls[c] = std::min(calls[c], settings.maxCallsPerBatch);
    }
    std::vector<CaseTimes> times(cases.size());
    for (int round = 0; round < settings.rounds; ++round) {
        for (size_t k = 0; k < cases.size(); ++k) {
            // Forwards in even rounds, backwards in odd ones: no case always
            // runs right after the same neighbour.
            const size_t c = round % 2 == 0 ? k : cases.size() - 1 - k;
            if (cases[c].beforeBatch) cases[c].beforeBatch();
            times[c].perRound.push_back(secondsFor(cases[c].run, calls[c]) * 1e9 / static_cast<double>(calls[c]));
        }
    }
    return times;
}

std::vector<CaseTimes> timeInterleaved(const std::vector<std::function<void()>>& cases, const TimerSettings& settings) {
    std::vector<TimedCase> timed;
    for (const std::function<void()>& work : cases) timed.push_back({work, nullptr});
    return timeInterleaved(timed, settings);
}

}  // namespace bench
