// Media-parameter automation: the schedule of parameter changes that
// IMediaParams builds (every envelope segment becomes one jump to its end
// value at its end time), and the automation step that applies, before each
// float buffer, every change due before that buffer's end.
#include "filter/adapter_filter.h"

#include "vsthost/vst_host.h"

#include <algorithm>
#include <new>

namespace ambrelink {

namespace {
constexpr int64_t referenceUnitsPerSecond = 10000000;
}

HRESULT AdapterFilter::addAutomation(int32_t parameterIndex, DWORD count, const MP_ENVELOPE_SEGMENT* segments) {
    if (count && !segments) return E_POINTER;
    FilterLockHold hold(filterLock);
    try {
        automationList.reserve(automationList.size() + count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (DWORD i = 0; i < count; ++i) {
        const AutomationPoint point{segments[i].rtEnd, parameterIndex, segments[i].valEnd};
        // Before the first point at the same time or later: of equal times
        // the point added last comes first.
        auto at = std::find_if(automationList.begin(), automationList.end(),
                               [&](const AutomationPoint& p) { return p.time >= point.time; });
        automationList.insert(at, point);  // room reserved above: no allocation
        automationCursor = 0;
    }
    return S_OK;
}

void AdapterFilter::flushAutomation(int32_t parameterIndex, REFERENCE_TIME start, REFERENCE_TIME end) {
    FilterLockHold hold(filterLock);
    const auto kept = std::remove_if(automationList.begin(), automationList.end(), [&](const AutomationPoint& p) {
        return p.parameterIndex == parameterIndex && start <= p.time && p.time <= end;
    });
    if (kept == automationList.end()) return;
    automationList.erase(kept, automationList.end());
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
        if (rate) elapsedReferenceTime += static_cast<int64_t>(frames) * referenceUnitsPerSecond / rate;
        due = elapsedReferenceTime;
    }
    while (automationCursor < automationList.size() && automationList[automationCursor].time < due) {
        const AutomationPoint& point = automationList[automationCursor];
        if (host) host->setParameter(point.parameterIndex, point.value);
        ++automationCursor;
    }
}

}  // namespace ambrelink
