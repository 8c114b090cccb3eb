// Media-parameter automation: the schedule of parameter changes that
// IMediaParams builds (every envelope segment becomes one jump to its end
// value at its end time), and the automation step that applies, before each
// buffer, every change due before that buffer's end.
#include "filter/adapter_filter.h"

#include "vsthost/parameter_value.h"
#include "vsthost/vst_host.h"

#include <exception>

namespace ambrelink {

HRESULT AdapterFilter::addAutomation(DWORD index, DWORD count, const MP_ENVELOPE_SEGMENT* segments) {
    const DWORD parameters = mediaParameterCount();
    const bool everyParameter = index == DWORD_ALLPARAMS;
    if (!everyParameter && index >= parameters) return E_INVALIDARG;
    if (count && !segments) return E_POINTER;
    for (DWORD i = 0; i < count; ++i)
        if (!isParameterValue(segments[i].valEnd)) return E_INVALIDARG;

    // Most of the work before the lock is taken.
    const DWORD first = everyParameter ? 0 : index;
    const DWORD end = everyParameter ? parameters : index + 1;
    std::vector<AutomationPoint> added;
    try {
        added.reserve(static_cast<size_t>(count) * (end - first));
        for (DWORD parameter = first; parameter < end; ++parameter)
            for (DWORD i = 0; i < count; ++i)
                added.push_back({segments[i].rtEnd, static_cast<int32_t>(parameter), segments[i].valEnd});
    } catch (const std::exception&) {
        return E_OUTOFMEMORY;
    }
    FilterLockHold hold(filterLock);
    return automationList.add(added) ? S_OK : E_OUTOFMEMORY;
}

HRESULT AdapterFilter::flushAutomation(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) {
    const bool everyParameter = index == DWORD_ALLPARAMS;
    if (!everyParameter && index >= mediaParameterCount()) return E_INVALIDARG;
    FilterLockHold hold(filterLock);
    automationList.flush(static_cast<int32_t>(index), everyParameter, start, end);
    return S_OK;
}

// A host seeks by flushing the stream and going on from the new position,
// whose samples are timed from the start of the new segment: the schedule
// is replayed from its start and the counted time begins again at 0, so
// that the points follow the stream's own timeline.
HRESULT AdapterFilter::EndFlush() {
    {
        FilterLockHold hold(filterLock);
        automationList.restart();
        countedTime.restart();
    }
    return CTransInPlaceFilter::EndFlush();
}

// Inside Transform, so under filterLock. Allocates nothing.
void AdapterFilter::runAutomationStep(LONG frames, IMediaSample* sample) {
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    const int64_t due = sample->GetMediaTime(&mediaStart, &mediaEnd) == S_OK
                            ? mediaEnd
                            : countedTime.advance(frames, waveFormat.nSamplesPerSec);
    if (host) automationList.applyDue(due, *host);
}

}  // namespace ambrelink
