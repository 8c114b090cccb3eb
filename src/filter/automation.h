// The filter's schedule of parameter changes. Times are kept in 64 bits,
// so points after 2^32 x 100 ns (about 429.5 s) keep their place instead
// of being taken for early ones.
#pragma once

#include "vsthost/vst_host.h"

#include <cstddef>
#include <cstdint>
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
// changes, which go from where they lie to the plug-in in one call.
struct AutomationSchedule {
    std::vector<int64_t> times;
    std::vector<VstHost::ParameterChange> changes;

    size_t size() const { return times.size(); }
    bool empty() const { return times.empty(); }
    AutomationPoint point(size_t i) const { return {times[i], changes[i].index, changes[i].value}; }
    std::vector<AutomationPoint> points() const {
        std::vector<AutomationPoint> all;
        for (size_t i = 0; i < size(); ++i) all.push_back(point(i));
        return all;
    }
};

}  // namespace ambrelink
