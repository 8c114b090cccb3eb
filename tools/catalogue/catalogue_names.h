// The names a new catalogue entry gets: the display name hosts show, and
// the sub-key name (DosName).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue_store.h"

namespace ambrelink_catalog {

// How much of a display name the shortest text registered from it keeps:
// the soft-synth description, "VST " + name + " (64-bit)" in 63 characters
// (the filter's name keeps 57). Names are told apart by this much, so that
// no two entries stand under one name in a host's list.
inline constexpr std::size_t distinctNameLength = 50;

// The file's name up to its first ".", as the adapter names a plug-in.
std::string fileStem(const std::string& path);

// A display name that no entry has within its first distinctNameLength
// characters (ignoring case): the wanted one, else the wanted one cut to
// leave room for " (2)", " (3)", ... within them.
std::string uniqueFullName(std::string wanted, const std::vector<CatalogueRecord>& records);

// A sub-key name of at most 11 letters and digits that no entry has: up to
// 8 from the name, then a number if needed. Empty when none is left.
std::string uniqueDosName(const std::string& fullName, const std::vector<CatalogueRecord>& records);

bool sameName(const std::string& a, const std::string& b);

}  // namespace ambrelink_catalog
