// The library-wide description of the filter that the base's IAMovieSetup
// hands to the filter mapper: merit, and the two pins with their audio type.
// Registration points the class identifier and the name at the entry being
// registered before each use.
#pragma once

#include "dshow/streams.h"

namespace ambrelink {

// The filter's merit: MERIT_DO_NOT_USE. It keeps a wrapped plug-in out of
// automatic graph building (an effect must not be inserted into a graph
// that merely needs some audio filter); hosts of such effects add it by name.
inline constexpr DWORD meritDoNotUse = 0x00200000;

extern AMOVIESETUP_FILTER filterSetupData;

}  // namespace ambrelink
