// The filter's IMediaParamInfo and IMediaParams faces. Reads and sets go
// straight to the VST host without a lock; envelope edits take filterLock
// (automation.cpp), so the schedule never changes during a buffer.
#include "filter/adapter_filter.h"

#include "vsthost/parameter_value.h"
#include "vsthost/vst_host.h"

#include <cstring>

namespace ambrelink {
namespace {

// Texts a plug-in writes are fetched into a buffer larger than any it
// should write, and only the first 31 characters are kept: a plug-in that
// writes past the customary length cannot reach beyond the buffer.
constexpr int textCapacity = 256;
constexpr int keptCharacters = 31;

using TextGetter = void (VstHost::*)(int32_t, char*);

void fetchText(VstHost* host, TextGetter get, int32_t index, char (&text)[textCapacity]) {
    std::memset(text, 0, sizeof text);
    if (host) (host->*get)(index, text);
    text[keptCharacters] = '\0';
}

// Converts into `out`, at most `capacity` characters with the terminator;
// returns the characters written before the terminator.
int toWide(const char* text, WCHAR* out, int capacity) {
    int written = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, out, capacity);
    if (written <= 0) {
        out[0] = 0;
        return 0;
    }
    out[written - 1] = 0;
    return written - 1;
}

}  // namespace

DWORD AdapterFilter::mediaParameterCount() const {
    const int32_t count = host ? host->getNumParams() : 0;
    return count > 0 ? static_cast<DWORD>(count) : 0;
}

// IMediaParamInfo

STDMETHODIMP MediaParamInfoFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) MediaParamInfoFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) MediaParamInfoFace::Release() { return filter.GetOwner()->Release(); }

STDMETHODIMP MediaParamInfoFace::GetParamCount(DWORD* count) {
    if (!count) return E_POINTER;
    *count = filter.mediaParameterCount();
    return S_OK;
}

STDMETHODIMP MediaParamInfoFace::GetParamInfo(DWORD index, MP_PARAMINFO* info) {
    if (index >= filter.mediaParameterCount()) return E_INVALIDARG;
    if (!info) return E_POINTER;
    const auto parameter = static_cast<int32_t>(index);
    info->mpType = MPT_FLOAT;
    info->mopCaps = MP_CAPS_CURVE_JUMP;
    info->mpdMinValue = 0.0f;
    info->mpdMaxValue = 1.0f;
    info->mpdNeutralValue = filter.host->getParameter(parameter);
    char text[textCapacity];
    fetchText(filter.host, &VstHost::getParamName, parameter, text);
    toWide(text, info->szLabel, 32);
    fetchText(filter.host, &VstHost::getParamLabel, parameter, text);
    toWide(text, info->szUnitText, 32);
    return S_OK;
}

STDMETHODIMP MediaParamInfoFace::GetParamText(DWORD index, WCHAR** text) {
    if (index >= filter.mediaParameterCount()) return E_INVALIDARG;
    if (!text) return E_POINTER;
    // 128 bytes: the name, a zero, the unit, a zero, then zeros.
    constexpr int blockCharacters = 64;
    auto* block = static_cast<WCHAR*>(CoTaskMemAlloc(blockCharacters * sizeof(WCHAR)));
    *text = block;
    if (!block) return E_OUTOFMEMORY;
    std::memset(block, 0, blockCharacters * sizeof(WCHAR));
    const auto parameter = static_cast<int32_t>(index);
    char narrow[textCapacity];
    fetchText(filter.host, &VstHost::getParamName, parameter, narrow);
    const int nameLength = toWide(narrow, block, keptCharacters + 1);
    fetchText(filter.host, &VstHost::getParamLabel, parameter, narrow);
    toWide(narrow, block + nameLength + 1, keptCharacters + 1);
    return S_OK;
}

STDMETHODIMP MediaParamInfoFace::GetNumTimeFormats(DWORD* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP MediaParamInfoFace::GetSupportedTimeFormat(DWORD index, GUID* format) {
    if (index != 0) return E_INVALIDARG;
    if (!format) return E_POINTER;
    *format = GUID_TIME_REFERENCE;
    return S_OK;
}

STDMETHODIMP MediaParamInfoFace::GetCurrentTimeFormat(GUID* format, MP_TIMEDATA* data) {
    if (!format || !data) return E_POINTER;
    *format = GUID_TIME_REFERENCE;
    *data = 0;
    return S_OK;
}

// IMediaParams

STDMETHODIMP MediaParamsFace::QueryInterface(REFIID iid, void** object) {
    return filter.GetOwner()->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) MediaParamsFace::AddRef() { return filter.GetOwner()->AddRef(); }
STDMETHODIMP_(ULONG) MediaParamsFace::Release() { return filter.GetOwner()->Release(); }

STDMETHODIMP MediaParamsFace::GetParam(DWORD index, MP_DATA* value) {
    if (index >= filter.mediaParameterCount()) return E_INVALIDARG;
    if (!value) return E_POINTER;
    *value = filter.host->getParameter(static_cast<int32_t>(index));
    return S_OK;
}

STDMETHODIMP MediaParamsFace::SetParam(DWORD index, MP_DATA value) {
    const DWORD count = filter.mediaParameterCount();
    const bool everyParameter = index == DWORD_ALLPARAMS;
    if ((index >= count && !everyParameter) || !isParameterValue(value)) return E_INVALIDARG;
    const DWORD end = everyParameter ? count : index + 1;
    for (DWORD each = everyParameter ? 0 : index; each < end; ++each)
        filter.host->setParameter(static_cast<int32_t>(each), value);
    return S_OK;
}

// An index the plug-in does not have is refused, as in every other method;
// so is an envelope with an end value outside 0 to 1, as a whole.
STDMETHODIMP MediaParamsFace::AddEnvelope(DWORD index, DWORD count, MP_ENVELOPE_SEGMENT* segments) {
    return filter.addAutomation(index, count, segments);
}

STDMETHODIMP MediaParamsFace::FlushEnvelope(DWORD index, REFERENCE_TIME start, REFERENCE_TIME end) {
    return filter.flushAutomation(index, start, end);
}

STDMETHODIMP MediaParamsFace::SetTimeFormat(GUID format, MP_TIMEDATA) {
    return IsEqualGUID(format, GUID_TIME_REFERENCE) ? S_OK : E_INVALIDARG;
}

}  // namespace ambrelink
