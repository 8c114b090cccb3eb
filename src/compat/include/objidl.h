// IPersist, the face every object that can name its class shows, and the
// OLESTR text macro, for the native build. On Windows both come with
// windows.h.
#pragma once

#include "windows.h"

// A wide text literal of the platform's OLECHAR kind.
#ifndef OLESTR
#define OLESTR(text) u##text
#endif

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) = 0;
};
typedef IPersist* LPPERSIST;
COMPAT_DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
COMPAT_INTERFACE_ID(IPersist, IID_IPersist);
