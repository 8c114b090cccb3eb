// Times pieces of work against each other on a machine that is busy with
// other things: the work is timed in short batches, the batches of the
// cases being compared take turns (each round runs every case once, in an
// order that alternates from round to round), and the figures are medians
// over the rounds, so that a burst of outside load hits all cases alike and
// a few disturbed rounds do not move the result.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

struct TimerSettings {
    int rounds = 31;             // batches per case
    double batchSeconds = 0.002;  // how long one batch should last
    int64_t maxCallsPerBatch = 0;  // a cap on the calls in one batch; 0 for none
};

// A piece of work to time, with an optional step before each of its
// batches that is not timed (to put back state the work uses up).
struct TimedCase {
    std::function<void()> run;
    std::function<void()> beforeBatch;
};

// One case's time per call in each round, in nanoseconds.
struct CaseTimes {
    std::vector<double> perRound;
    double median() const;
};

// Runs each case a few times first (so buffers, caches and the plug-in's
// own state have settled and every case has the calls per batch it needs
// for the batch length), then the rounds.
std::vector<CaseTimes> timeInterleaved(const std::vector<TimedCase>& cases, const TimerSettings& settings);
std::vector<CaseTimes> timeInterleaved(const std::vector<std::function<void()>>& cases, const TimerSettings& settings);

// The median over the rounds of a's time over b's in the same round.
double medianRatio(const CaseTimes& a, const CaseTimes& b);

double median(std::vector<double> values);

}  // namespace bench
