// The registry routines self-registration is made of: writing and removing
// one COM class under HKEY_CLASSES_ROOT, and removing a key with everything
// below it.
#pragma once

#include <windows.h>

namespace ambrelink {

// Writes HKEY_CLASSES_ROOT "CLSID\{id}" with the description as its default
// value, and its sub-key named by serverType ("InprocServer32") with the
// module path as default value and the threading model. Returns S_OK or the
// failing registry call's error as an HRESULT. A `view` flag
// (KEY_WOW64_32KEY or KEY_WOW64_64KEY) writes it in that registry view.
HRESULT registerClass(REFCLSID id, const char* description, const char* modulePath, const char* threadingModel,
                      const char* serverType, REGSAM view = 0);

// Removes HKEY_CLASSES_ROOT "CLSID\{id}" with everything under it; S_OK.
HRESULT unregisterClass(REFCLSID id);

// Removes the key `name` under `parent` with all its sub-keys. E_FAIL for an
// empty name, otherwise S_OK; a key that is not there is left alone
// silently. Other failures show one of two "Debug message." boxes.
HRESULT deleteKeyTree(HKEY parent, const char* name);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the form COM writes (39 bytes
// with the terminator).
void classIdText(REFCLSID id, char (&text)[39]);

}  // namespace ambrelink
