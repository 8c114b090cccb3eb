// The stand-in registry's tree, shared by the registry calls and the file
// that keeps the tree between runs. Internal to the stand-in.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace compat_registry {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

struct Value {
    DWORD type;
    std::vector<BYTE> data;
};

struct KeyNode {
    std::map<std::string, std::shared_ptr<KeyNode>, CaseInsensitiveLess> subKeys;
    std::map<std::string, Value, CaseInsensitiveLess> values;  // "" is the default value
    bool deleted = false;
};

// The two roots the stand-in keeps; HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes. Guarded by `lock`.
struct Tree {
    std::recursive_mutex lock;
    std::shared_ptr<KeyNode> localMachine = std::make_shared<KeyNode>();
    std::shared_ptr<KeyNode> currentUser = std::make_shared<KeyNode>();
};
Tree& tree();

// Keeping the tree in the file named by AMBRELINK_REGISTRY (registry_file.cpp).
// Every registry call calls `useFile` first, under the tree's lock: the first
// call reads the file. Calls that change the tree call `changed`; the file
// is written at RegFlushKey and when the process ends normally.
void useFile();
void changed();
// False when the changes could not be saved: the file cannot be written, or
// it was damaged and is left alone.
bool flushFile();

}  // namespace compat_registry
