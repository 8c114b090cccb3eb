#include "catalog/plugin_catalog.h"

#include <new>

namespace ambrelink {

constinit PluginCatalog pluginCatalog;

PluginEntry* PluginCatalog::append(const PluginEntry& entry) {
    std::size_t slot = count % entriesPerBlock;
    if (slot == 0) {
        Block* block = new (std::nothrow) Block{};
        if (!block) return nullptr;
        if (last)
            last->next = block;
        else
            first = block;
        last = block;
    }
    last->entries[slot] = entry;
    ++count;
    return &last->entries[slot];
}

namespace {

void freeBlocks(auto* block) {
    while (block) {
        auto* next = block->next;
        delete block;
        block = next;
    }
}

}  // namespace

void PluginCatalog::clear() {
    freeBlocks(first);
    freeBlocks(setAsideBlocks);
    first = last = setAsideBlocks = nullptr;
    count = 0;
}

void PluginCatalog::setAside() {
    if (last) {
        last->next = setAsideBlocks;
        setAsideBlocks = first;
    }
    first = last = nullptr;
    count = 0;
}

void clearCatalog() { pluginCatalog.clear(); }

}  // namespace ambrelink
