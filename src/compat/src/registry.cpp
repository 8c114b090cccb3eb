// The in-memory registry. Each key node owns its sub-keys and values; open
// handles keep their node alive, and a deleted node refuses further use with
// ERROR_KEY_DELETED, as Windows does. A handle allows only what it was opened
// for: reading values, enumerating sub-keys and writing values each need
// their access right. Tests can make the machine's keys read-only, as they
// are for a user without administrator rights.
#include <windows.h>

#include <compat_testing.h>

#include "registry_tree.h"

namespace {

using compat_registry::KeyNode;
using compat_registry::Value;

struct OpenKey {
    std::shared_ptr<KeyNode> node;
    REGSAM access;
    bool machine;  // under HKEY_LOCAL_MACHINE (HKEY_CLASSES_ROOT included)
};

bool machineReadOnly = false;

// Takes the tree's lock and reads the registry file on first use.
class TreeAccess {
public:
    TreeAccess() : guard(compat_registry::tree().lock) { compat_registry::useFile(); }

private:
    std::lock_guard<std::recursive_mutex> guard;
};

// Rights beyond reading: what a user without administrator rights is refused
// on the machine's keys.
constexpr REGSAM writeRights = KEY_ALL_ACCESS & ~KEY_READ;

std::vector<std::string> splitPath(const char* path) {
    std::vector<std::string> parts;
    std::string piece;
    for (const char* p = path ? path : ""; *p; ++p) {
        if (*p == '\\') {
            if (!piece.empty()) parts.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(*p);
        }
    }
    if (!piece.empty()) parts.push_back(piece);
    return parts;
}

// Resolves a handle to its node: a predefined root or an open key.
std::shared_ptr<KeyNode> nodeOf(HKEY key, LSTATUS& status) {
    status = ERROR_SUCCESS;
    auto& tree = compat_registry::tree();
    if (key == HKEY_LOCAL_MACHINE) return tree.localMachineOverride ? tree.localMachineOverride : tree.localMachine;
    if (key == HKEY_CURRENT_USER) return tree.currentUser;
    if (key == HKEY_CLASSES_ROOT) {
        auto& software = tree.localMachine->subKeys["Software"];
        if (!software) software = std::make_shared<KeyNode>();
        auto& classes = software->subKeys["Classes"];
        if (!classes) classes = std::make_shared<KeyNode>();
        return classes;
    }
    if (key == nullptr) {
        status = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    auto* open = reinterpret_cast<OpenKey*>(key);
    if (open->node->deleted) {
        status = ERROR_KEY_DELETED;
        return nullptr;
    }
    return open->node;
}

HKEY makeHandle(std::shared_ptr<KeyNode> node, REGSAM access, bool machine) {
    if (access & MAXIMUM_ALLOWED) access = machine && machineReadOnly ? KEY_READ : KEY_ALL_ACCESS;
    return reinterpret_cast<HKEY>(new OpenKey{std::move(node), access, machine});
}

bool isPredefined(HKEY key) {
    return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT;
}

bool isMachineKey(HKEY key) {
    if (isPredefined(key)) return key != HKEY_CURRENT_USER;
    return reinterpret_cast<OpenKey*>(key)->machine;
}

// Whether asking for `rights` on a key reached through this handle is
// refused because the machine's keys are read-only for this user.
bool refusedForThisUser(HKEY key, REGSAM rights) {
    return machineReadOnly && (rights & writeRights) && isMachineKey(key);
}

// Whether the handle may do what `rights` stand for. The predefined roots
// may do everything this user may.
bool allows(HKEY key, REGSAM rights) {
    if (refusedForThisUser(key, rights)) return false;
    if (isPredefined(key)) return true;
    return (reinterpret_cast<OpenKey*>(key)->access & rights) == rights;
}

using compat_registry::markDeleted;

}  // namespace

extern "C" {

LSTATUS RegOpenKeyExA(HKEY parent, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    TreeAccess treeAccess;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    LSTATUS status;
    auto node = nodeOf(parent, status);
    if (!node) return status;
    for (const auto& part : splitPath(subKey)) {
        auto found = node->subKeys.find(part);
        if (found == node->subKeys.end()) return ERROR_FILE_NOT_FOUND;
        node = found->second;
    }
    if (refusedForThisUser(parent, access)) return ERROR_ACCESS_DENIED;
    *result = makeHandle(node, access, isMachineKey(parent));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY parent, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM access,
                        SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    TreeAccess treeAccess;
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    LSTATUS status;
    auto node = nodeOf(parent, status);
    if (!node) return status;
    if (refusedForThisUser(parent, access)) return ERROR_ACCESS_DENIED;
    bool created = false;
    for (const auto& part : splitPath(subKey)) {
        auto found = node->subKeys.find(part);
        if (found == node->subKeys.end()) {
            if (refusedForThisUser(parent, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
            // As on Windows: a volatile key holds only volatile keys.
            const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
            if (node->isVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
            auto child = std::make_shared<KeyNode>();
            child->isVolatile = isVolatile;
            found = node->subKeys.emplace(part, std::move(child)).first;
            created = true;
            compat_registry::changed();
        }
        node = found->second;
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = makeHandle(node, access, isMachineKey(parent));
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    TreeAccess treeAccess;
    if (isPredefined(key)) return ERROR_SUCCESS;
    if (!key) return ERROR_INVALID_HANDLE;
    delete reinterpret_cast<OpenKey*>(key);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD, LPSTR, LPDWORD, PFILETIME) {
    TreeAccess treeAccess;
    LSTATUS status;
    auto node = nodeOf(key, status);
    if (!node) return status;
    if (!allows(key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
    if (index >= node->subKeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = node->subKeys.begin();
    std::advance(it, index);
    const std::string& found = it->first;
    if (found.size() + 1 > *nameChars) return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameChars = static_cast<DWORD>(found.size());
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD bytes) {
    TreeAccess treeAccess;
    LSTATUS status;
    auto node = nodeOf(key, status);
    if (!node) return status;
    if (!allows(key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    auto found = node->values.find(name ? name : "");
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = found->second;
    if (type) *type = value.type;
    if (data && !bytes) return ERROR_INVALID_PARAMETER;
    if (!bytes) return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (data && *bytes < needed) {
        *bytes = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    *bytes = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD bytes) {
    TreeAccess treeAccess;
    LSTATUS status;
    auto node = nodeOf(key, status);
    if (!node) return status;
    if (!allows(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (bytes && !data) return ERROR_INVALID_PARAMETER;
    Value value{type, std::vector<BYTE>(data, data + bytes)};
    node->values[name ? name : ""] = std::move(value);
    compat_registry::changed();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY parent, LPCSTR subKey) {
    TreeAccess treeAccess;
    LSTATUS status;
    auto node = nodeOf(parent, status);
    if (!node) return status;
    auto parts = splitPath(subKey);
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        auto found = node->subKeys.find(parts[i]);
        if (found == node->subKeys.end()) return ERROR_FILE_NOT_FOUND;
        node = found->second;
    }
    auto target = node->subKeys.find(parts.back());
    if (target == node->subKeys.end()) return ERROR_FILE_NOT_FOUND;
    if (refusedForThisUser(parent, writeRights)) return ERROR_ACCESS_DENIED;
    if (!target->second->subKeys.empty()) return ERROR_ACCESS_DENIED;  // Windows refuses keys with sub-keys
    markDeleted(*target->second);
    node->subKeys.erase(target);
    compat_registry::changed();
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
    TreeAccess treeAccess;
    LSTATUS status;
    auto node = nodeOf(key, status);
    if (!node) return status;
    if (!allows(key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!node->values.erase(name ? name : "")) return ERROR_FILE_NOT_FOUND;
    compat_registry::changed();
    return ERROR_SUCCESS;
}

LSTATUS RegOverridePredefKey(HKEY key, HKEY newKey) {
    TreeAccess treeAccess;
    if (key != HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;  // the one root the stand-in lets programs move
    auto& tree = compat_registry::tree();
    if (!newKey) {
        tree.localMachineOverride.reset();
        return ERROR_SUCCESS;
    }
    LSTATUS status;
    auto node = nodeOf(newKey, status);
    if (!node) return status;
    tree.localMachineOverride = node;
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY key) {
    TreeAccess treeAccess;
    LSTATUS status;
    if (!nodeOf(key, status)) return status;
    return compat_registry::flushFile() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

}  // extern "C"

namespace compat {
void clearRegistry() {
    TreeAccess treeAccess;
    auto& tree = compat_registry::tree();
    markDeleted(*tree.localMachine);
    markDeleted(*tree.currentUser);
    tree.localMachine = std::make_shared<KeyNode>();
    tree.currentUser = std::make_shared<KeyNode>();
    tree.localMachineOverride.reset();
    compat_registry::changed();
}

void setMachineKeysReadOnly(bool readOnly) {
    TreeAccess treeAccess;
    machineReadOnly = readOnly;
}
}  // namespace compat
