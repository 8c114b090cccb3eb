// Makes the filter object for a catalogue entry, the way the entry's class
// factory hands it out.
#pragma once

#include <windows.h>

#include "catalog/plugin_entry.h"

namespace ambrelink {

// Creates an AdapterFilter for the entry (with outer as its owning object
// when aggregated) and queries it for riid into *ppv. Results: the query's
// result; E_OUTOFMEMORY when the object cannot be allocated; the
// constructor's failure code; E_POINTER for a null ppv;
// CLASS_E_NOAGGREGATION when outer is given with an riid other than
// IID_IUnknown (nothing is made then). On every failure
// *ppv is null and no object is left behind.
HRESULT createAdapterFilter(const PluginEntry& entry, IUnknown* outer, REFIID riid, void** ppv);

}  // namespace ambrelink
