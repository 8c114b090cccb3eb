// ISynthDriver's banks and name lists. These take no lock: they read the
// VstHost's program-name cache and ask the plug-in for parameter names.
#include "filter/adapter_filter.h"
#include "synth/patch_name_list.h"
#include "synth/synth_faces.h"
#include "vsthost/vst_host.h"

#include <cstdio>

namespace ambrelink {
namespace {

constexpr LONG programsPerBank = 128;
constexpr size_t nameBufferBytes = 64;

LONG programCount(AdapterFilter& filter) { return filter.host ? filter.host->getNumPrograms() : 0; }

// Hands a filled list out as the caller's, through IProgramNameList.
HRESULT handOut(PatchNameList* list, IUnknown** out) {
    IProgramNameList* face = nullptr;
    list->QueryInterface(IID_IProgramNameList, reinterpret_cast<void**>(&face));
    *out = face;
    return S_OK;
}

}  // namespace

STDMETHODIMP SynthDriverFace::GetBanks(LONG** banks, LONG* count) {
    if (!banks || !count) return E_POINTER;
    // At least one bank, even for a plug-in without programs.
    const LONG bankCount = (programCount(filter) - 1) / programsPerBank + 1;
    LONG* numbers = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG) * static_cast<size_t>(bankCount)));
    if (!numbers) return E_OUTOFMEMORY;
    for (LONG i = 0; i < bankCount; ++i) numbers[i] = i;
    *banks = numbers;
    *count = bankCount;
    return S_OK;
}

STDMETHODIMP SynthDriverFace::QueryProgramA(LONG bank, LONG program) {
    if (bank < -1 || bank > 0x3FFF || program < -1 || program > 127) return E_INVALIDARG;
    return S_FALSE;
}

STDMETHODIMP SynthDriverFace::QueryProgramB(LONG bank, LONG program) {
    if (bank < -1 || bank > 0x3FFF || program < -1 || program > 127) return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP SynthDriverFace::GetProgramNames(LONG bank, IUnknown** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    if (bank == -1) bank = 0;
    const LONG programs = programCount(filter);
    if (bank < 0 || bank > programs / programsPerBank) return S_FALSE;
    LONG count = programs - programsPerBank * bank;
    if (count > programsPerBank) count = programsPerBank;

    char title[32];
    std::snprintf(title, sizeof title, "Bank %d", static_cast<int>(bank));
    PatchNameList* names = PatchNameList::create(title, count);
    if (!names) return E_OUTOFMEMORY;
    for (LONG i = 0; i < count; ++i) {
        char name[nameBufferBytes] = {};
        filter.host->getProgramName(programsPerBank * bank + i, name);
        names->setName(i, name);
    }
    return handOut(names, list);
}

STDMETHODIMP SynthDriverFace::GetParameterNames(IUnknown** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    LONG count = filter.host ? filter.host->getNumParams() : 0;
    if (count < 0) count = 0;
    PatchNameList* names = PatchNameList::create(filter.libraryPath, count);
    if (!names) return E_OUTOFMEMORY;
    for (LONG i = 0; i < count; ++i) {
        // The plug-in writes into a clean buffer and its text always ends.
        char name[nameBufferBytes] = {};
        filter.host->getParamName(i, name);
        name[nameBufferBytes - 1] = '\0';
        names->setName(i, name);
    }
    return handOut(names, list);
}

}  // namespace ambrelink
