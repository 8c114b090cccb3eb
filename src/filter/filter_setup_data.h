// The library-wide description of the filter that the base's IAMovieSetup
// hands to the filter mapper: merit, and the two pins with their audio type.
// Registration points the class identifier and the name at the entry being
// registered before each use.
#pragma once

#include "dshow/streams.h"

namespace ambrelink {

extern AMOVIESETUP_FILTER filterSetupData;

}  // namespace ambrelink
