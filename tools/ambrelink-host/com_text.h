// Text helpers at the COM boundary: wide literals of the platform's WCHAR
// type, wide text to the program's output text, and result codes by name.
#pragma once

#include <windows.h>

#include <string>

#ifdef _WIN32
#define HOST_WIDE(text) L##text
#else
#define HOST_WIDE(text) u##text
#endif

namespace ambrelink_host {

// UTF-16 text as ANSI text (UTF-8 on Linux).
std::string narrowText(LPCWSTR wide);

// "VFW_E_TYPE_NOT_ACCEPTED (0x8004022A)", or just the number when unknown.
std::string resultText(HRESULT result);

}  // namespace ambrelink_host
