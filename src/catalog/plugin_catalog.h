// The in-memory copy of the registry catalogue: every accepted plug-in entry,
// in the order the registry enumerated them.
#pragma once

#include "catalog/plugin_entry.h"

#include <cstddef>

namespace ambrelink {

// An ordered list of entries stored by value. Entries live in fixed blocks
// that never move, so filters, factories and pages may keep plain pointers
// to them until the list is cleared. The list needs no constructor at run
// time and has no destructor: it can be filled by the library-load step
// before or after other static objects are made, and it is emptied only by
// clear() (the library-unload step).
class PluginCatalog {
    static constexpr std::size_t entriesPerBlock = 16;

    struct Block {
        PluginEntry entries[entriesPerBlock];
        Block* next;
    };

public:
    // Forward iteration, first entry to last.
    template <typename Entry, typename BlockType>
    class Iterator {
    public:
        Iterator() = default;
        Entry& operator*() const { return block->entries[slot]; }
        Entry* operator->() const { return &block->entries[slot]; }
        Iterator& operator++() {
            if (--remaining == 0) {
                block = nullptr;
                slot = 0;
            } else if (++slot == entriesPerBlock) {
                block = block->next;
                slot = 0;
            }
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        friend class PluginCatalog;
        Iterator(BlockType* block, std::size_t remaining) : block(block), remaining(remaining) {}
        BlockType* block = nullptr;
        std::size_t slot = 0;
        std::size_t remaining = 0;  // entries from this one to the end
    };
    using iterator = Iterator<PluginEntry, Block>;
    using const_iterator = Iterator<const PluginEntry, const Block>;

    constexpr PluginCatalog() = default;
    PluginCatalog(const PluginCatalog&) = delete;
    PluginCatalog& operator=(const PluginCatalog&) = delete;

    // Copies the entry to the end of the list. Returns the stored entry, or
    // null when no memory could be had (the list is then unchanged).
    PluginEntry* append(const PluginEntry& entry);
    // Frees every entry, those set aside included.
    void clear();
    // Empties the list but keeps its entries' memory until clear(), for
    // objects that still point at them.
    void setAside();

    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    // Entries are changed in place only by the page's MIDI write-back, so
    // the mutable iteration is there for the holders of entry pointers.
    iterator begin() { return count ? iterator(first, count) : iterator(); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return count ? const_iterator(first, count) : const_iterator(); }
    const_iterator end() const { return const_iterator(); }

private:
    Block* first = nullptr;
    Block* last = nullptr;
    std::size_t count = 0;
    Block* setAsideBlocks = nullptr;  // earlier lists, chained through `next`
};

// The library-wide catalogue.
extern constinit PluginCatalog pluginCatalog;

// Empties the catalogue and reads it again from
// HKEY_LOCAL_MACHINE\Software\Corvantic\Ambrelink\Plug-Ins. Failures only
// shorten the list. While objects of the library are alive (a host that
// registers again while it holds a filter), the old entries they point at
// are set aside, not freed.
void loadCatalog();

// Empties the catalogue.
void clearCatalog();

}  // namespace ambrelink
