#include "media_parameters.h"

#include "com_ref.h"
#include "com_text.h"

#include "compat/media_params.h"

namespace ambrelink_host {

namespace {

const IID mediaParamsId = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
const IID mediaParamInfoId = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};

}  // namespace

bool listParameters(IBaseFilter* filter, std::FILE* out) {
    ComRef<IMediaParamInfo> info;
    if (FAILED(filter->QueryInterface(mediaParamInfoId, info.outVoid())) || !info) return false;
    DWORD count = 0;
    if (FAILED(info->GetParamCount(&count))) return false;
    std::fprintf(out, "  parameters: %lu\n", static_cast<unsigned long>(count));
    for (DWORD index = 0; index < count; ++index) {
        MP_PARAMINFO parameter{};
        if (FAILED(info->GetParamInfo(index, &parameter))) continue;
        std::string unit = narrowText(parameter.szUnitText);
        std::fprintf(out, "    %2lu %-24s %.3f%s%s\n", static_cast<unsigned long>(index),
                     narrowText(parameter.szLabel).c_str(), static_cast<double>(parameter.mpdNeutralValue),
                     unit.empty() ? "" : " ", unit.c_str());
    }
    return true;
}

bool setParameters(IBaseFilter* filter, const std::vector<ParameterSetting>& settings, std::string& error) {
    ComRef<IMediaParams> parameters;
    if (FAILED(filter->QueryInterface(mediaParamsId, parameters.outVoid())) || !parameters) {
        error = "the filter does not answer IMediaParams";
        return false;
    }
    for (const ParameterSetting& setting : settings) {
        HRESULT hr = parameters->SetParam(static_cast<DWORD>(setting.index), setting.value);
        if (FAILED(hr)) {
            error = "the filter refused parameter " + std::to_string(setting.index) + " (" + resultText(hr) + ")";
            return false;
        }
    }
    return true;
}

bool scheduleChanges(IBaseFilter* filter, const std::vector<AutomationSetting>& settings, std::string& error) {
    ComRef<IMediaParams> parameters;
    if (FAILED(filter->QueryInterface(mediaParamsId, parameters.outVoid())) || !parameters) {
        error = "the filter does not answer IMediaParams, so --automate cannot schedule changes";
        return false;
    }
    for (const AutomationSetting& setting : settings) {
        MP_ENVELOPE_SEGMENT segment{};
        segment.rtEnd = static_cast<REFERENCE_TIME>(setting.seconds * 10000000.0 + 0.5);
        segment.rtStart = segment.rtEnd;
        segment.valStart = setting.value;
        segment.valEnd = setting.value;
        segment.iCurve = MP_CURVE_JUMP;
        HRESULT hr = parameters->AddEnvelope(static_cast<DWORD>(setting.index), 1, &segment);
        if (FAILED(hr)) {
            error = "the filter refused the change of parameter " + std::to_string(setting.index) + " (" +
                    resultText(hr) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace ambrelink_host
