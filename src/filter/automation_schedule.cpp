#include "filter/automation.h"

#include <algorithm>
#include <exception>

namespace ambrelink {

std::vector<AutomationPoint> AutomationSchedule::points() const {
    std::vector<AutomationPoint> all;
    for (size_t i = 0; i < size(); ++i) all.push_back(point(i));
    return all;
}

bool AutomationSchedule::add(const std::vector<AutomationPoint>& added) {
    if (added.empty()) return true;
    // Sorted by time, keeping the order given among equal times; then
    // merged from the end, in place, a point of the schedule moving behind
    // the new ones only when it is later than they are. That is the order
    // of adding them one by one, in n log n instead of n^2.
    std::vector<AutomationPoint> sorted;
    try {
        sorted = added;
    } catch (const std::exception&) {
        return false;
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });
    const size_t kept = times.size();
    try {
        times.resize(kept + sorted.size());
        changes.resize(kept + sorted.size());
    } catch (const std::exception&) {
        // Both as they were: cutting back never fails.
        times.resize(kept);
        changes.resize(kept);
        return false;
    }
    size_t from = kept;
    size_t fromAdded = sorted.size();
    for (size_t to = times.size(); fromAdded > 0;) {
        --to;
        if (from > 0 && times[from - 1] > sorted[fromAdded - 1].time) {
            --from;
            times[to] = times[from];
            changes[to] = changes[from];
        } else {
            const AutomationPoint& point = sorted[--fromAdded];
            times[to] = point.time;
            changes[to] = {point.parameterIndex, point.value};
        }
    }
    placeCursor();
    for (const AutomationPoint& point : sorted) markChanged(point.parameterIndex);
    return true;
}

void AutomationSchedule::flush(int32_t parameter, bool everyParameter, int64_t start, int64_t end) {
    size_t kept = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        const bool removed = (everyParameter || changes[i].index == parameter) && start <= times[i] && times[i] <= end;
        if (removed) {
            markChanged(changes[i].index);
            continue;
        }
        times[kept] = times[i];
        changes[kept] = changes[i];
        ++kept;
    }
    if (kept == times.size()) return;
    times.resize(kept);
    changes.resize(kept);
    placeCursor();
}

void AutomationSchedule::restart() {
    cursor = 0;
    appliedBefore = std::numeric_limits<int64_t>::min();
    changedParameters.clear();
}

void AutomationSchedule::markChanged(int32_t parameter) {
    // Nothing has been applied yet: the next buffer applies every due point.
    if (appliedBefore == std::numeric_limits<int64_t>::min()) return;
    if (std::find(changedParameters.begin(), changedParameters.end(), parameter) != changedParameters.end()) return;
    try {
        changedParameters.push_back(parameter);
    } catch (const std::exception&) {
        restart();  // every parameter then takes its latest past point again
    }
}

void AutomationSchedule::placeCursor() {
    cursor = static_cast<size_t>(std::lower_bound(times.begin(), times.end(), appliedBefore) - times.begin());
}

void AutomationSchedule::applyDue(int64_t due, VstHost& host) {
    for (const int32_t parameter : changedParameters) {
        for (size_t i = cursor; i-- > 0;) {
            if (changes[i].index != parameter) continue;
            host.setParameter(changes[i].index, changes[i].value);
            break;
        }
    }
    changedParameters.clear();
    if (due <= appliedBefore) return;
    appliedBefore = due;
    // Every change due goes to the plug-in in one guarded call, straight
    // from the schedule.
    const size_t first = cursor;
    while (cursor < times.size() && times[cursor] < due) ++cursor;
    if (cursor > first) host.setParameters(&changes[first], cursor - first);
}

int64_t CountedStreamTime::advance(int64_t counted, uint32_t streamRate) {
    if (streamRate == 0) return now();
    if (streamRate != rate) {
        before = now();
        frames = 0;
        rate = streamRate;
    }
    frames += counted;
    return now();
}

int64_t CountedStreamTime::now() const {
    constexpr int64_t unitsPerSecond = 10000000;
    if (rate == 0) return before;
    // Whole seconds and the frames left over apart, so the product cannot
    // overflow however long the stream runs.
    return before + frames / rate * unitsPerSecond + frames % rate * unitsPerSecond / rate;
}

}  // namespace ambrelink
