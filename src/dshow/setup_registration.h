// Hands a filter's setup records to the filter mapper, the way the base
// classes' IAMovieSetup does it: any earlier registration of the class is
// removed first, then the filter, each pin and each pin's media types are
// registered, one call each.
#pragma once

#include "dshow/setup_data.h"

// Registers the filter described by `setup`. The first failing mapper call
// ends the registration and gives its result; ERROR_FILE_NOT_FOUND as an
// HRESULT from the mapper counts as success. A record without a class or a
// name is refused with E_POINTER before the mapper is asked anything.
HRESULT registerFilterSetup(const AMOVIESETUP_FILTER& setup, IFilterMapper* mapper);

// Removes the filter's registration; a filter that was not registered
// (ERROR_FILE_NOT_FOUND as an HRESULT) counts as removed.
HRESULT unregisterFilterSetup(const AMOVIESETUP_FILTER& setup, IFilterMapper* mapper);
