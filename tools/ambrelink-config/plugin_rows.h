// The rows of the configuration window's list: every entry of every
// width's catalogue, with what a user needs to see about it.
#pragma once

#include <string>
#include <vector>

#include "catalogue_widths.h"

namespace ambrelink_config {

struct PluginRow {
    int bits = 0;  // the width whose catalogue holds the entry
    ambrelink_catalog::CatalogueRecord record;
    bool fileMissing = false;  // the plug-in's file is gone
    bool registered = false;   // its filter class is registered

    std::string kind() const;        // "effect" or "instrument"
    std::string state() const;       // "usable", "bad: <reason>" or "missing: ..."
    std::string registration() const;  // "yes", "no", or "-" for an entry that cannot be
    std::string width() const;       // "32-bit" or "64-bit"
};

// Reads both catalogues; a catalogue that cannot be read is named in
// `errors` and leaves its rows out.
std::vector<PluginRow> readRows(const ConfigSetup& setup, std::vector<std::string>& errors);

}  // namespace ambrelink_config
