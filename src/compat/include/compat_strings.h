// ANSI and UTF-16 conversion. The stand-in's ANSI code page is UTF-8 for
// characters above 127, which keeps names from real file systems intact.
#pragma once

#include "compat_base.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x1

extern "C" {
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR wide, int capacity);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int count, LPSTR text, int capacity,
                        LPCSTR defaultChar, LPBOOL usedDefault);
int lstrlenA(LPCSTR text);
int lstrlenW(LPCWSTR text);
int wsprintfA(LPSTR out, LPCSTR format, ...);
}
