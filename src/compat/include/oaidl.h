// IDispatch, the face of objects that scripting clients reach by name, for
// the native build. The stand-in has no type libraries, so the records its
// methods take are named only, and of ITypeInfo only its IUnknown part is
// declared: an object without type information answers them with E_NOTIMPL.
#pragma once

#include "objidl.h"

typedef DWORD LCID;
typedef LONG DISPID;

struct ITypeInfo : IUnknown {};
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001L)
#define DISP_E_BADINDEX ((HRESULT)0x8002000BL)

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                                    DISPID* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                             VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
};
COMPAT_DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
COMPAT_INTERFACE_ID(IDispatch, IID_IDispatch);
