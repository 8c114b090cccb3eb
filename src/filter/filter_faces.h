// The filter's own private interfaces and the identifiers of every extra
// face its interface lookup knows, in the order the lookup tries them.
#pragma once

#include "dshow/streams.h"
#include "synth/synth_interfaces.h"

namespace ambrelink {

class AdapterFilter;
class PanelRepaintTarget;

// Interface identifiers of the faces the filter adds to the base's.
inline constexpr GUID IID_IAdapterPageLink = {0x4C895721, 0xE623, 0x11D4, {0xA3, 0xEA, 0x00, 0x50, 0xDA, 0x3E, 0xCE, 0xDF}};
// (ISynthDriver and ISynthControl come from synth/synth_interfaces.h.)
inline constexpr GUID IID_IEffectAuxA = {0xF5011136, 0xC416, 0x48B9, {0x8C, 0x35, 0xE7, 0xC5, 0xF9, 0xAA, 0x6F, 0xDF}};
inline constexpr GUID IID_IEffectAuxB = {0x970FED79, 0x6DEB, 0x4EC4, {0xA6, 0xEE, 0xF7, 0x2C, 0x6B, 0xA5, 0x45, 0xCC}};

// Platform interfaces the lookup compares against, spelled out here so the
// native build, whose stand-in does not declare them all, sees the same
// values as the toolchain's headers.
namespace platform_ids {
inline constexpr GUID specifyPropertyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID persistStream = {0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID mediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
inline constexpr GUID mediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
}  // namespace platform_ids

// How the property page binds itself to its filter. The page is kept, as
// the panel the filter has repainted, but not reference-counted; a null page
// unbinds. When filterOut is not null it receives the filter object itself.
struct IAdapterPageLink : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AttachPage(PanelRepaintTarget* page, AdapterFilter** filterOut) = 0;
};

// Two faces that effect hosts ask for. They carry no behaviour: every
// method accepts its arguments and answers S_OK.
struct IEffectAuxA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AuxMethod(DWORD value) = 0;
};

struct IEffectAuxB : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AuxFirst(DWORD a, DWORD b, DWORD c, DWORD d) = 0;
    virtual HRESULT STDMETHODCALLTYPE AuxSecond(DWORD a, DWORD b, DWORD c, DWORD d) = 0;
};

}  // namespace ambrelink
