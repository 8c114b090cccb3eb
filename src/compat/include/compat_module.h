// Module handles and dynamic libraries (over dlopen).
#pragma once

#include "compat_base.h"

typedef intptr_t (*FARPROC)();

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

extern "C" {
HMODULE LoadLibraryA(LPCSTR path);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD capacity);
HMODULE GetModuleHandleA(LPCSTR name);
}
