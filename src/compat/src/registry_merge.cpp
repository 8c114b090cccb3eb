// Merging the registry changes of this process into the registry file as
// other processes left it, so that two programs that change the registry
// at the same time both keep their changes (see registry_file.cpp).
#include "registry_tree.h"

namespace compat_registry {

bool operator==(const Value& a, const Value& b) { return a.type == b.type && a.data == b.data; }

void markDeleted(KeyNode& node) {
    node.deleted = true;
    for (auto& [name, child] : node.subKeys) markDeleted(*child);
}

std::shared_ptr<KeyNode> copyTree(const KeyNode& node) {
    auto copy = std::make_shared<KeyNode>();
    copy->values = node.values;
    copy->isVolatile = node.isVolatile;
    for (const auto& [name, child] : node.subKeys)
        if (!child->isVolatile) copy->subKeys[name] = copyTree(*child);
    return copy;
}

namespace {

const KeyNode* childOf(const KeyNode* node, const std::string& name) {
    if (!node) return nullptr;
    auto found = node->subKeys.find(name);
    return found == node->subKeys.end() || found->second->isVolatile ? nullptr : found->second.get();
}

// Whether `ours` holds exactly what `base` held, all the way down.
bool unchanged(const KeyNode& base, const KeyNode& ours) {
    if (base.values.size() != ours.values.size()) return false;
    for (const auto& [name, value] : ours.values) {
        auto found = base.values.find(name);
        if (found == base.values.end() || !(found->second == value)) return false;
    }
    size_t lasting = 0;
    for (const auto& [name, child] : ours.subKeys) {
        if (child->isVolatile) continue;
        ++lasting;
        const KeyNode* before = childOf(&base, name);
        if (!before || !unchanged(*before, *child)) return false;
    }
    return lasting == base.subKeys.size();
}

}  // namespace

std::shared_ptr<KeyNode> mergeTrees(const KeyNode* base, const KeyNode& ours, const KeyNode* theirs) {
    auto merged = std::make_shared<KeyNode>();
    // Values: ours where we changed them since the base, theirs elsewhere.
    if (theirs) merged->values = theirs->values;
    auto changedByUs = [&](const std::string& name) {
        const Value* was = nullptr;
        if (base) {
            auto found = base->values.find(name);
            if (found != base->values.end()) was = &found->second;
        }
        auto now = ours.values.find(name);
        if (now == ours.values.end()) return was != nullptr;
        return !was || !(*was == now->second);
    };
    for (const auto& [name, value] : ours.values)
        if (changedByUs(name)) merged->values[name] = value;
    if (base)
        for (const auto& [name, value] : base->values)
            if (!ours.values.count(name)) merged->values.erase(name);  // removed by us

    // Sub-keys: what we made or deleted counts; the rest is theirs.
    std::map<std::string, bool, CaseInsensitiveLess> names;
    for (const KeyNode* node : {base, &ours, theirs})
        if (node)
            for (const auto& [name, child] : node->subKeys) names[name] = true;
    for (const auto& [name, unused] : names) {
        const KeyNode* before = childOf(base, name);
        const KeyNode* now = childOf(&ours, name);
        const KeyNode* other = childOf(theirs, name);
        if (now && (other || !before || !unchanged(*before, *now)))
            merged->subKeys[name] = mergeTrees(before, *now, other);  // ours, theirs too where we left it
        else if (!now && !before && other)
            merged->subKeys[name] = copyTree(*other);  // made by them alone
        // Otherwise: deleted by us, or deleted by them and left alone by us.
    }
    return merged;
}

void syncTree(KeyNode& node, const KeyNode& target) {
    node.values = target.values;
    for (auto child = node.subKeys.begin(); child != node.subKeys.end();) {
        if (!child->second->isVolatile && !target.subKeys.count(child->first)) {
            markDeleted(*child->second);
            child = node.subKeys.erase(child);
        } else {
            ++child;
        }
    }
    for (const auto& [name, wanted] : target.subKeys) {
        auto found = node.subKeys.find(name);
        if (found == node.subKeys.end())
            node.subKeys[name] = copyTree(*wanted);
        else
            syncTree(*found->second, *wanted);
    }
}

}  // namespace compat_registry
