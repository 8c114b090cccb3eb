// A trivial in-place filter for the base-class tests: it takes 32-bit float
// audio, negates every sample in place, and records what it saw.
#pragma once

#include <set>
#include <vector>

#include "dshow/streams.h"

namespace dshow_tests {

// {3B8E61F0-2A7C-4D19-B5E4-7F0A9C2D6E11}
inline const CLSID negatingFilterClassId = {0x3B8E61F0, 0x2A7C, 0x4D19, {0xB5, 0xE4, 0x7F, 0x0A, 0x9C, 0x2D, 0x6E, 0x11}};

class NegatingFilter : public CTransInPlaceFilter {
public:
    static NegatingFilter* create() {
        HRESULT hr = S_OK;
        auto* filter = new NegatingFilter(nullptr, &hr);
        filter->AddRef();
        return filter;
    }

    NegatingFilter(LPUNKNOWN outer, HRESULT* result)
        : CTransInPlaceFilter("negating filter", outer, negatingFilterClassId, result) {}

    HRESULT CheckInputType(const CMediaType* type) override {
        if (!IsEqualGUID(type->majortype, MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
        if (!IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) || type->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
        return format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format->wBitsPerSample == 32 ? S_OK
                                                                                           : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT Transform(IMediaSample* sample) override {
        int index = transformCalls++;
        transformedSamples.push_back(sample);
        if (dropIndices.count(index)) return S_FALSE;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        auto* values = reinterpret_cast<float*>(data);
        const LONG count = sample->GetActualDataLength() / static_cast<LONG>(sizeof(float));
        for (LONG i = 0; i < count; ++i) values[i] = -values[i];
        return S_OK;
    }

    HRESULT StartStreaming() override {
        ++startCalls;
        return S_OK;
    }
    HRESULT StopStreaming() override {
        ++stopCalls;
        return S_OK;
    }

    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override {
        setTypeDirections.push_back(direction);
        return CTransInPlaceFilter::SetMediaType(direction, type);
    }

    using CTransInPlaceFilter::UsingDifferentAllocators;

    int transformCalls = 0;
    std::vector<IMediaSample*> transformedSamples;  // identities only
    std::set<int> dropIndices;                      // Transform calls that return S_FALSE
    int startCalls = 0;
    int stopCalls = 0;
    std::vector<PIN_DIRECTION> setTypeDirections;
};

}  // namespace dshow_tests
