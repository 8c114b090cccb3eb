// The filter's schedule of parameter changes, and the stream time it counts
// for samples that carry no media time. Times are kept in 64 bits, so points
// after 2^32 x 100 ns (about 429.5 s) keep their place instead of being
// taken for early ones.
#pragma once

#include "vsthost/vst_host.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace ambrelink {

// One scheduled parameter change.
struct AutomationPoint {
    int64_t time = 0;  // 100-nanosecond units of stream time
    int32_t parameterIndex = 0;
    float value = 0.0f;
};

// The points in time order, kept as two arrays side by side: the times,
// which the streaming thread scans for the points due in a buffer, and the
// changes, which go from where they lie to the plug-in in one call. Of
// points with equal times the one added last comes last, so it is applied
// last and its value stays: the later envelope takes precedence.
//
// The cursor is the first point not yet applied; every point before it is
// earlier than `appliedBefore`, the end of the last buffer. An edit keeps
// that split, so a point added in the past is not mistaken for a due one,
// and marks the parameter it changed: the next buffer applies that
// parameter's latest past point again, and leaves every other parameter as
// it is, a value the host set meanwhile included.
class AutomationSchedule {
public:
    size_t size() const { return times.size(); }
    bool empty() const { return times.empty(); }
    AutomationPoint point(size_t i) const { return {times[i], changes[i].index, changes[i].value}; }
    std::vector<AutomationPoint> points() const;

    // Adds the points, each after the points of its time already there and,
    // among themselves, in the order given. False, with nothing changed, when
    // memory runs out.
    bool add(const std::vector<AutomationPoint>& added);
    // Removes the points of `parameter` (of every parameter when
    // `everyParameter`) whose times lie within start <= time <= end.
    void flush(int32_t parameter, bool everyParameter, int64_t start, int64_t end);
    // Forgets what was applied: the next buffer applies every point due
    // before its end, in order (a run starts, or the stream was sought).
    void restart();

    // Hands the plug-in, through `host`, the changes due before `due`: first
    // the latest past point of each parameter whose envelope changed since
    // the last buffer, then every point from the cursor up to `due`, in
    // list order. Allocates nothing.
    void applyDue(int64_t due, VstHost& host);

private:
    // Marks a parameter for its past point to be applied again; a mark that
    // cannot be kept for want of memory rewinds the whole schedule instead.
    void markChanged(int32_t parameter);
    // The cursor for `appliedBefore` after an edit.
    void placeCursor();

    std::vector<int64_t> times;
    std::vector<VstHost::ParameterChange> changes;
    size_t cursor = 0;
    int64_t appliedBefore = std::numeric_limits<int64_t>::min();
    std::vector<int32_t> changedParameters;
};

// Stream time counted from the frames of samples that carry no media time:
// the frames since the run (or the last seek) began, converted as a whole
// at the stream's rate, so no rounding builds up from buffer to buffer.
class CountedStreamTime {
public:
    void restart() { *this = CountedStreamTime(); }
    // Counts a buffer of `frames` frames at `rate` (nothing at rate 0) and
    // gives the time at its end.
    int64_t advance(int64_t frames, uint32_t rate);

private:
    int64_t now() const;

    int64_t before = 0;  // time counted at the rates before this one
    int64_t frames = 0;  // frames counted at this rate
    uint32_t rate = 0;
};

}  // namespace ambrelink
