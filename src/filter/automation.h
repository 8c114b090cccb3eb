// One scheduled parameter change of the filter's automationList. Times are
// kept in 64 bits, so points after 2^32 x 100 ns (about 429.5 s) keep
// their place instead of being taken for early ones.
#pragma once

#include <cstdint>

namespace ambrelink {

struct AutomationPoint {
    int64_t time = 0;  // 100-nanosecond units of stream time
    int32_t parameterIndex = 0;
    float value = 0.0f;
};

}  // namespace ambrelink
