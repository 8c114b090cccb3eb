// The library's exported entry points, with the C names and calling
// convention Windows looks them up by.
#pragma once

#include <windows.h>
#include <objbase.h>

// The Windows DLL exports them by its module-definition file. The native
// library is compiled with hidden visibility, so that its internals stay
// inside as they do in the DLL: these five are what it exports.
#ifdef _WIN32
#define AMBRELINK_ENTRY_POINT
#else
#define AMBRELINK_ENTRY_POINT __attribute__((visibility("default")))
#endif

extern "C" {
AMBRELINK_ENTRY_POINT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
AMBRELINK_ENTRY_POINT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv);
AMBRELINK_ENTRY_POINT HRESULT STDAPICALLTYPE DllCanUnloadNow();
AMBRELINK_ENTRY_POINT HRESULT STDAPICALLTYPE DllRegisterServer();
AMBRELINK_ENTRY_POINT HRESULT STDAPICALLTYPE DllUnregisterServer();
}
