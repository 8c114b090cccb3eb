// Which media types the filter takes (stream_format.h reads them), and
// what setting one on a pin does: the wave format is remembered whole, the
// conversions follow it, the plug-in hears the sample rate, and a changed
// output type makes the graph reconnect the input so both pins carry the
// same type again.
#include "filter/adapter_filter.h"

#include "vsthost/vst_host.h"

#include <cstring>

namespace ambrelink {

namespace {

// The type's format block, when it is a wave format of at least its fixed
// 18 bytes.
bool carriesWaveFormat(const CMediaType& type) {
    return IsEqualGUID(*type.FormatType(), FORMAT_WaveFormatEx) && type.FormatLength() >= sizeof(WAVEFORMATEX) &&
           type.Format() != nullptr;
}

}  // namespace

HRESULT AdapterFilter::CheckInputType(const CMediaType* type) {
    if (!type) return E_POINTER;
    if (!IsEqualGUID(*type->Type(), MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (!carriesWaveFormat(*type)) return VFW_E_TYPE_NOT_ACCEPTED;
    StreamFormat format;
    if (parseStreamFormat(type->Format(), type->FormatLength(), format) != FormatRefusal::none)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (entry->forceStereo != 0 && format.channels != 2) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT AdapterFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    if (!type) return E_POINTER;
    {
        // A sample can bring a new type while the graph runs: it is applied
        // under the lock the buffers are processed under, so that no other
        // holder of it (a state being saved, say) sees the format change.
        FilterLockHold hold(filterLock);
        // Types reach here only after CheckInputType accepted them; a block
        // too short to hold a wave format is still never read past its end.
        if (carriesWaveFormat(*type)) {
            waveFormat = storedWaveFormatOf(type->Format(), type->FormatLength());
            StreamFormat format;
            if (parseStreamFormat(type->Format(), type->FormatLength(), format) == FormatRefusal::none) {
                streamFormat = format;
                configureConversion();
            }
        }

        if (host) host->setFormat(static_cast<int32_t>(waveFormat.nSamplesPerSec), host->currentBlockSize());
    }

    CTransInPlaceFilter::SetMediaType(direction, type);

    if (m_pInput && m_pOutput && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
        FILTER_INFO info = {};
        if (SUCCEEDED(QueryFilterInfo(&info)) && info.pGraph) {
            // A new type on the output travels back upstream through a
            // reconnection of the input, with that type where the upstream
            // pin takes it; its result is not examined.
            if (direction == PINDIR_OUTPUT && *type != m_pInput->CurrentMediaType()) ReconnectPin(m_pInput, type);
            info.pGraph->Release();
        }
    }
    return S_OK;
}

}  // namespace ambrelink
