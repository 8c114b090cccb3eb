// Property-page listing for the native build: the counted array of class
// identifiers and the ISpecifyPropertyPages face that hands one out.
#pragma once

#include "objidl.h"

struct CAUUID {
    ULONG cElems;
    GUID* pElems;  // from the COM task allocator; the caller frees it
};
typedef CAUUID* LPCAUUID;

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) = 0;
};
typedef ISpecifyPropertyPages* LPSPECIFYPROPERTYPAGES;
COMPAT_DEFINE_GUID(IID_ISpecifyPropertyPages, 0xB196B28B, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
COMPAT_INTERFACE_ID(ISpecifyPropertyPages, IID_ISpecifyPropertyPages);
