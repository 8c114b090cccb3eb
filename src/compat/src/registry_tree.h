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
    bool isVolatile = false;  // REG_OPTION_VOLATILE: lives only as long as this process, never saved
};

bool operator==(const Value& a, const Value& b);
void markDeleted(KeyNode& node);
std::shared_ptr<KeyNode> copyTree(const KeyNode& node);

// The two roots the stand-in keeps; HKEY_CLASSES_ROOT is
// HKEY_LOCAL_MACHINE\Software\Classes. Guarded by `lock`.
struct Tree {
    std::recursive_mutex lock;
    std::shared_ptr<KeyNode> localMachine = std::make_shared<KeyNode>();
    std::shared_ptr<KeyNode> currentUser = std::make_shared<KeyNode>();
    // What HKEY_LOCAL_MACHINE stands for in this process, when
    // RegOverridePredefKey has pointed it elsewhere.
    std::shared_ptr<KeyNode> localMachineOverride;
};
Tree& tree();

// Merging this process's changes into what other processes saved meanwhile
// (registry_merge.cpp). `base` is the tree as this process last read or
// saved it, `ours` the tree now, `theirs` the file now. The result holds
// every change of ours (a value set or removed, a key made or deleted) on top
// of theirs; what we left alone is as they have it. Volatile keys of ours are
// left out.
std::shared_ptr<KeyNode> mergeTrees(const KeyNode* base, const KeyNode& ours, const KeyNode* theirs);
// Makes `node` hold what `target` holds, keeping the nodes that stay (open
// handles keep working) and marking the ones that go deleted. Volatile
// sub-keys of `node` stay as they are.
void syncTree(KeyNode& node, const KeyNode& target);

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
