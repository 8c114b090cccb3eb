// How a filter describes itself to the filter mapper, through the base's
// IAMovieSetup: its class, its name, the merit and the two pins with their
// audio type. Every filter keeps a record of its own catalogue entry, so
// that Register and Unregister act for that filter's class whoever calls
// them: self-registration or a host holding the filter.
#pragma once

#include "catalog/plugin_entry.h"
#include "dshow/streams.h"

#include <cstddef>

namespace ambrelink {

// The filter's merit: MERIT_DO_NOT_USE. It keeps a wrapped plug-in out of
// automatic graph building (an effect must not be inserted into a graph
// that merely needs some audio filter); hosts of such effects add it by name.
inline constexpr DWORD meritDoNotUse = 0x00200000;

// The class description is "VST " + the plug-in's name, and the page's adds
// "_P": both within 64 bytes, so longer names are cut to 57 characters.
inline constexpr std::size_t classDescriptionBytes = 64;
inline constexpr int longestNameInClassDescription = 57;

// "VST " + the entry's name, cut as above: the filter's class description
// and its name in the filter mapper.
void writeFilterDescription(const PluginEntry& entry, char (&description)[classDescriptionBytes]);

// One filter's setup record, naming the entry's filter class.
class FilterSetupRecord {
public:
    explicit FilterSetupRecord(const PluginEntry& entry);
    FilterSetupRecord(const FilterSetupRecord&) = delete;
    FilterSetupRecord& operator=(const FilterSetupRecord&) = delete;

    AMOVIESETUP_FILTER* record() { return &setup; }

private:
    WCHAR name[classDescriptionBytes] = {};
    AMOVIESETUP_FILTER setup;
};

}  // namespace ambrelink
