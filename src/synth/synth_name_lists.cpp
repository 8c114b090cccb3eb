// ISynthDriver's banks and name lists. These take no lock: they read the
// VstHost's program-name cache and ask the plug-in for parameter names.
#include "synth/patch_name_list.h"
#include "synth/synth_faces.h"
#include "vsthost/vst_host.h"

#include <cstdio>

namespace ambrelink {
namespace {

constexpr LONG programsPerBank = 128;
// Names the lists take from the program-name cache are at most 63
// characters; a parameter name is cut to the same length.
constexpr size_t nameBytes = 64;

LONG programCount(VstHost* host) { return host ? host->getNumPrograms() : 0; }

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
    const LONG bankCount = (programCount(owner.vstHost()) - 1) / programsPerBank + 1;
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
    const LONG programs = programCount(owner.vstHost());
    if (bank < 0 || bank > programs / programsPerBank) return S_FALSE;
    LONG count = programs - programsPerBank * bank;
    if (count > programsPerBank) count = programsPerBank;

    char title[32];
    std::snprintf(title, sizeof title, "Bank %d", static_cast<int>(bank));
    PatchNameList* names = PatchNameList::create(title, count);
    if (!names) return E_OUTOFMEMORY;
    VstHost* const host = owner.vstHost();
    for (LONG i = 0; i < count; ++i) {
        char name[nameBytes] = {};
        host->getProgramName(programsPerBank * bank + i, name);
        names->setName(i, name);
    }
    return handOut(names, list);
}

STDMETHODIMP SynthDriverFace::GetParameterNames(IUnknown** list) {
    if (!list) return E_POINTER;
    *list = nullptr;
    VstHost* const host = owner.vstHost();
    LONG count = host ? host->getNumParams() : 0;
    if (count < 0) count = 0;
    PatchNameList* names = PatchNameList::create(owner.pluginLibraryPath(), count);
    if (!names) return E_OUTOFMEMORY;
    for (LONG i = 0; i < count; ++i) {
        // The plug-in writes into a clean buffer far larger than the
        // interface allows it (some write past that), and the name is
        // ended at the length the list keeps.
        char name[pluginTextBytes] = {};
        host->getParamName(i, name);
        name[nameBytes - 1] = '\0';
        names->setName(i, name);
    }
    return handOut(names, list);
}

}  // namespace ambrelink
