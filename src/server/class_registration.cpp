#include "server/class_registration.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>

namespace ambrelink {

namespace {

// A registry error as an HRESULT: 0x80070000 with the error's low 16 bits.
HRESULT registryResult(LSTATUS status) {
    if (status == ERROR_SUCCESS) return S_OK;
    return static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(status) & 0xFFFFu));
}

LSTATUS setText(HKEY key, const char* name, const char* text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1));
}

void showDebugMessage(const char* text) { MessageBoxA(nullptr, text, "Debug message.", MB_OK); }

// The key removal routine; `removed` says whether the key itself is gone,
// so the caller can stop when a sub-key will not go (enumerating index 0
// again would find the same sub-key for ever).
HRESULT deleteKeyTree(HKEY parent, const char* name, bool& removed) {
    removed = false;
    if (!name || !*name) return E_FAIL;
    HKEY key = nullptr;
    LSTATUS opened = RegOpenKeyExA(parent, name, 0, MAXIMUM_ALLOWED, &key);
    if (opened != ERROR_SUCCESS) {
        if (opened != ERROR_FILE_NOT_FOUND && opened != ERROR_INVALID_HANDLE)
            showDebugMessage("ESK: Open base key failed.");
        return S_OK;
    }
    for (;;) {
        char subKey[256];
        DWORD chars = sizeof subKey;
        LSTATUS enumerated = RegEnumKeyExA(key, 0, subKey, &chars, nullptr, nullptr, nullptr, nullptr);
        if (enumerated != ERROR_SUCCESS) {
            if (enumerated != ERROR_NO_MORE_ITEMS) showDebugMessage("ESK: Enum subkey failed.");
            break;
        }
        bool subKeyRemoved = false;
        deleteKeyTree(key, subKey, subKeyRemoved);
        if (!subKeyRemoved) break;
    }
    RegCloseKey(key);
    removed = RegDeleteKeyA(parent, name) == ERROR_SUCCESS;
    return S_OK;
}

}  // namespace

void classIdText(REFCLSID id, char (&text)[39]) {
    OLECHAR wide[39] = {};
    StringFromGUID2(id, wide, 39);
    for (int i = 0; i < 39; ++i) text[i] = static_cast<char>(wide[i]);  // hex digits, braces and dashes only
    text[38] = '\0';
}

HRESULT registerClass(REFCLSID id, const char* description, const char* modulePath, const char* threadingModel,
                      const char* serverType, REGSAM view) {
    char idText[39];
    classIdText(id, idText);
    char keyName[80];
    // Another view's classes are written where that view keeps them.
    std::snprintf(keyName, sizeof keyName, "%sCLSID\\%s", view ? "Software\\Classes\\" : "", idText);

    HKEY classKey = nullptr;
    LSTATUS status = RegCreateKeyExA(view ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT, keyName, 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_WRITE | view, nullptr, &classKey, nullptr);
    if (status != ERROR_SUCCESS) return registryResult(status);
    // The description names the class for registry browsers and COM tools.
    setText(classKey, nullptr, description);

    HKEY serverKey = nullptr;
    status = RegCreateKeyExA(classKey, serverType, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | view, nullptr,
                             &serverKey, nullptr);
    if (status != ERROR_SUCCESS) {
        RegCloseKey(classKey);
        return registryResult(status);
    }
    status = setText(serverKey, nullptr, modulePath);
    if (status == ERROR_SUCCESS) status = setText(serverKey, "ThreadingModel", threadingModel);
    RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return registryResult(status);
}

HRESULT unregisterClass(REFCLSID id) {
    char idText[39];
    classIdText(id, idText);
    char keyName[64];
    std::snprintf(keyName, sizeof keyName, "CLSID\\%s", idText);
    deleteKeyTree(HKEY_CLASSES_ROOT, keyName);
    return S_OK;
}

HRESULT deleteKeyTree(HKEY parent, const char* name) {
    bool removed = false;
    return deleteKeyTree(parent, name, removed);
}

}  // namespace ambrelink
