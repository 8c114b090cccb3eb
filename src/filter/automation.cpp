// Media-parameter automation: the schedule of parameter changes that
// IMediaParams builds (every envelope segment becomes one jump to its end
// value at its end time), and the automation step that applies, before each
// float buffer, every change due before that buffer's end.
#include "filter/adapter_filter.h"

#include "vsthost/parameter_value.h"
#include "vsthost/vst_host.h"

#include <algorithm>
#include <exception>

namespace ambrelink {

namespace {
constexpr int64_t referenceUnitsPerSecond = 10000000;
}

HRESULT AdapterFilter::addAutomation(int32_t parameterIndex, DWORD count, const MP_ENVELOPE_SEGMENT* segments) {
    if (count && !segments) return E_POINTER;
    if (count == 0) return S_OK;
    for (DWORD i = 0; i < count; ++i)
        if (!isParameterValue(segments[i].valEnd)) return E_INVALIDARG;

    // Each point goes before the first point at the same time or later, so
    // of equal times the point added last comes first. For the whole
    // envelope at once: its points latest-added first, sorted stably by
    // time, then merged into the schedule ahead of its points of equal
    // times. That is the order of adding them one by one, in n log n
    // instead of n^2, and most of it before the lock is taken.
    std::vector<AutomationPoint> added;
    try {
        added.reserve(count);
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
    for (DWORD i = count; i-- > 0;) added.push_back({segments[i].rtEnd, parameterIndex, segments[i].valEnd});
    const auto earlier = [](const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; };
    std::stable_sort(added.begin(), added.end(), earlier);

    FilterLockHold hold(filterLock);
    std::vector<int64_t>& times = automationList.times;
    std::vector<VstHost::ParameterChange>& changes = automationList.changes;
    const size_t kept = times.size();
    try {
        times.resize(kept + added.size());
        changes.resize(kept + added.size());
    } catch (const std::exception&) {
        // Both as they were: cutting back never fails.
        times.resize(kept);
        changes.resize(kept);
        return E_OUTOFMEMORY;
    }
    // Merged from the end, in place: a point of the schedule moves behind
    // the new ones of its own time.
    size_t from = kept;
    size_t fromAdded = added.size();
    for (size_t to = times.size(); fromAdded > 0;) {
        --to;
        if (from > 0 && times[from - 1] >= added[fromAdded - 1].time) {
            --from;
            times[to] = times[from];
            changes[to] = changes[from];
        } else {
            const AutomationPoint& point = added[--fromAdded];
            times[to] = point.time;
            changes[to] = {point.parameterIndex, point.value};
        }
    }
    automationCursor = 0;
    return S_OK;
}

void AdapterFilter::rewindAutomation() {
    FilterLockHold hold(filterLock);
    automationCursor = 0;
}

// A host seeks by flushing the stream and going on from the new position.
// The cursor would stay past points that now lie ahead, leaving every
// parameter at a later point's value; rewound, the next buffer applies each
// point due before its end again, in order, as after AddEnvelope.
HRESULT AdapterFilter::EndFlush() {
    rewindAutomation();
    return CTransInPlaceFilter::EndFlush();
}

void AdapterFilter::flushAutomation(int32_t parameterIndex, REFERENCE_TIME start, REFERENCE_TIME end) {
    FilterLockHold hold(filterLock);
    std::vector<int64_t>& times = automationList.times;
    std::vector<VstHost::ParameterChange>& changes = automationList.changes;
    size_t kept = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (changes[i].index == parameterIndex && start <= times[i] && times[i] <= end) continue;
        times[kept] = times[i];
        changes[kept] = changes[i];
        ++kept;
    }
    if (kept == times.size()) return;
    times.resize(kept);
    changes.resize(kept);
    automationCursor = 0;
}

// Inside Transform, so under filterLock. Allocates nothing.
void AdapterFilter::runAutomationStep(LONG frames, IMediaSample* sample) {
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    int64_t due = 0;
    if (sample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK) {
        due = mediaEnd;
    } else {
        const DWORD rate = waveFormat.nSamplesPerSec;
        if (rate && (frames != bufferTimeFrames || rate != bufferTimeRate)) {
            bufferTimeFrames = frames;
            bufferTimeRate = rate;
            bufferTime = static_cast<int64_t>(frames) * referenceUnitsPerSecond / rate;
        }
        if (rate) elapsedReferenceTime += bufferTime;
        due = elapsedReferenceTime;
    }
    // Every change due goes to the plug-in in one guarded call, straight
    // from the schedule.
    const std::vector<int64_t>& times = automationList.times;
    const size_t first = automationCursor;
    size_t end = first;
    while (end < times.size() && times[end] < due) ++end;
    if (end == first) return;
    automationCursor = end;
    if (host) host->setParameters(&automationList.changes[first], end - first);
}

}  // namespace ambrelink
