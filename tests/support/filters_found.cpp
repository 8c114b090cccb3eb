/*
 * Asks the DirectShow filter mapper which registered filters turn a given major type into audio,
 * and copies each one's name and class identifier out of its moniker's property bag without
 * creating the filter.
 */
#include "filters_found.h"

#include <oleauto.h>
#include <strmif.h>
#include <uuids.h>

namespace testing_support {
namespace {

std::string narrow(const WCHAR* wide) {
    char text[512] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

}  // namespace

// COM must already be initialised on the calling thread; otherwise the mapper cannot be created
// and the list comes back empty, just as when nothing matches.
std::vector<FilterFound> audioFiltersFound(const GUID& inputMajor, DWORD leastMerit) {
    std::vector<FilterFound> found;
    IFilterMapper2* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper))))
        return found;
    // Types go in as major and subtype pairs, so the count of 1 passed below covers both elements;
    // GUID_NULL as the subtype matches any.
    GUID inputTypes[2] = {inputMajor, GUID_NULL};
    GUID outputTypes[2] = {MEDIATYPE_Audio, GUID_NULL};
    IEnumMoniker* monikers = nullptr;
    if (SUCCEEDED(mapper->EnumMatchingFilters(&monikers, 0, FALSE, leastMerit, TRUE, 1, inputTypes, nullptr, nullptr, FALSE,
                                              TRUE, 1, outputTypes, nullptr, nullptr)) &&
        monikers) {
        IMoniker* moniker = nullptr;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            IPropertyBag* bag = nullptr;
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
                VARIANT name, clsid;
                VariantInit(&name);
                VariantInit(&clsid);
                FilterFound filter;
                if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
                    filter.name = narrow(name.bstrVal);
                if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR)
                    CLSIDFromString(clsid.bstrVal, &filter.clsid);
                // Added even when a property could not be read, so one entry stands for each bag
                // opened.
                found.push_back(filter);
                // Frees the strings that Read allocated, so it must follow the copying above.
                VariantClear(&name);
                VariantClear(&clsid);
                bag->Release();
            }
            moniker->Release();
        }
        monikers->Release();
    }
    mapper->Release();
    return found;
}

std::vector<FilterFound> audioFiltersFound() { return audioFiltersFound(MEDIATYPE_Audio); }

}  // namespace testing_support
