// An in-memory registry: HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (which is
// HKEY_LOCAL_MACHINE\Software\Classes, as on Windows) and HKEY_CURRENT_USER.
// Keys really store sub-keys and values; names compare case-insensitively and
// sub-keys enumerate in alphabetical order. When the environment variable
// AMBRELINK_REGISTRY names a file, the registry is read from it at first use
// and written back to it (see src/registry_file.cpp).
#pragma once

#include "compat_base.h"

#include <string>

typedef DWORD REGSAM;
typedef REGSAM ACCESS_MASK;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define MAXIMUM_ALLOWED 0x02000000

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

#define REG_OPTION_NON_VOLATILE 0
#define REG_OPTION_VOLATILE 1
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
struct SECURITY_ATTRIBUTES;

extern "C" {
LSTATUS RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY parent, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                        REGSAM access, SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPSTR keyClass, LPDWORD classChars, PFILETIME lastWrite);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD bytes);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD bytes);
LSTATUS RegDeleteKeyA(HKEY parent, LPCSTR subKey);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
// Natively: writes the registry file named by AMBRELINK_REGISTRY now, if the
// registry changed (it is written at a normal exit anyway).
LSTATUS RegFlushKey(HKEY key);
// Points HKEY_LOCAL_MACHINE of this process at another key (null: back at
// the machine's own). HKEY_CLASSES_ROOT stays where it is, as on Windows.
LSTATUS RegOverridePredefKey(HKEY key, HKEY newKey);
}

namespace compat {
// Natively, with a registry file: makes every other process that changes
// the registry file wait until the matching end, and brings this process's
// registry up to date with the file first (changes not yet saved are kept).
// A program reads, decides and writes between the two, as one step no other
// program can come between. The pairs nest. False with `error` when the
// file cannot be locked or read; the end must follow all the same.
bool beginRegistryFileUpdate(std::string& error);
void endRegistryFileUpdate();
}  // namespace compat
