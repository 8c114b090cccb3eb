// What the program tells its user about the filter it created, learnt only
// through the filter's COM interfaces: its name, class, pins, property page
// and which of the optional faces it answers.
#pragma once

#include "dshow/streams.h"

#include <cstdio>

namespace ambrelink_host {

struct FilterFaces {
    bool mediaParams = false;     // IMediaParams: parameters can be set
    bool mediaParamInfo = false;  // IMediaParamInfo: parameters can be listed
    bool persistStream = false;   // IPersistStream: saved state
    bool synthDriver = false;     // ISynthDriver: a soft synth, which names its programs
};

// Prints the report to `out` and returns which faces were answered.
FilterFaces reportFilter(IBaseFilter* filter, std::FILE* out);

}  // namespace ambrelink_host
