#include "dshow/setup_registration.h"

namespace {

// What the mapper answers for a registration that does not exist.
constexpr HRESULT notFound = static_cast<HRESULT>(0x80070002L);  // ERROR_FILE_NOT_FOUND

HRESULT counted(HRESULT hr) { return hr == notFound ? S_OK : hr; }

}  // namespace

HRESULT registerFilterSetup(const AMOVIESETUP_FILTER& setup, IFilterMapper* mapper) {
    // A filter is registered under its name: the platform's mapper reads it
    // whatever it is, a null one too.
    if (!mapper || !setup.clsID || !setup.strName) return E_POINTER;
    if (setup.nPins && !setup.lpPin) return E_POINTER;
    const CLSID filter = *setup.clsID;
    mapper->UnregisterFilter(filter);  // what was there before goes, whatever it was
    HRESULT hr = counted(mapper->RegisterFilter(filter, setup.strName, setup.dwMerit));
    for (UINT p = 0; SUCCEEDED(hr) && p < setup.nPins; ++p) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[p];
        if (pin.nMediaTypes && !pin.lpMediaType) return E_POINTER;
        hr = counted(mapper->RegisterPin(filter, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                         pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                                         pin.strConnectsToPin));
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = counted(mapper->RegisterPinType(filter, pin.strName, type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                                                 type.clsMinorType ? *type.clsMinorType : GUID_NULL));
        }
    }
    return hr;
}

HRESULT unregisterFilterSetup(const AMOVIESETUP_FILTER& setup, IFilterMapper* mapper) {
    if (!mapper || !setup.clsID) return E_POINTER;
    return counted(mapper->UnregisterFilter(*setup.clsID));
}
