/*
 * Checks the catalogue container by itself, with entries built in memory and no registry involved.
 * Entries are appended, then read back through iteration and through the pointers that append
 * returned. Those pointers must stay valid as the list grows, and each must lead to the stored
 * copy, not to the caller's entry.
 */
#include "catalog/plugin_catalog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

using ambrelink::PluginCatalog;
using ambrelink::PluginEntry;

PluginEntry entryNumbered(int number) {
    PluginEntry entry{};
    std::snprintf(entry.DosName, sizeof entry.DosName, "p%d", number);
    entry.uniqueId = number;
    return entry;
}

TEST(PluginCatalog, KeepsOrderAndEntryAddressesWhileItGrows) {
    PluginCatalog catalog;
    EXPECT_TRUE(catalog.empty());
    EXPECT_EQ(catalog.begin(), catalog.end());

    std::vector<const PluginEntry*> stored;
    // Only the first 70 addresses are kept; the next 70 appends make the list grow further, so
    // storage that moved its entries would leave the kept pointers stale.
    for (int i = 0; i < 70; ++i) stored.push_back(catalog.append(entryNumbered(i)));
    for (int i = 70; i < 140; ++i) catalog.append(entryNumbered(i));

    ASSERT_EQ(140u, catalog.size());
    for (int i = 0; i < 70; ++i) {
        ASSERT_NE(nullptr, stored[i]);
        EXPECT_EQ(i, stored[i]->uniqueId);  // still where it was stored
    }
    int expected = 0;
    for (const PluginEntry& entry : catalog) EXPECT_EQ(expected++, entry.uniqueId);
    EXPECT_EQ(140, expected);

    catalog.clear();
    EXPECT_TRUE(catalog.empty());
    EXPECT_EQ(0u, catalog.size());
    EXPECT_EQ(catalog.begin(), catalog.end());
    // A cleared catalogue must accept entries again.
    catalog.append(entryNumbered(7));
    ASSERT_EQ(1u, catalog.size());
    EXPECT_EQ(7, catalog.begin()->uniqueId);
    catalog.clear();
}

TEST(PluginCatalog, StoresEntriesByValue) {
    PluginCatalog catalog;
    PluginEntry original = entryNumbered(1);
    PluginEntry* stored = catalog.append(original);
    original.uniqueId = 99;
    EXPECT_EQ(1, stored->uniqueId);
    stored->defMidiChan = 5;  // the page's write-back changes the stored entry
    EXPECT_EQ(5, catalog.begin()->defMidiChan);
    catalog.clear();
}

}  // namespace
