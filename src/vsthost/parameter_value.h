// A VST 2 parameter's value runs from 0 to 1. Plug-ins index tables and
// size buffers by it, and real ones throw or crash on a value beyond that
// range or on one that is no number, so none reaches them from outside.
#pragma once

#include <cmath>

namespace ambrelink {

// True for a value from 0 to 1 (false for NaN).
inline bool isParameterValue(float value) { return value >= 0.0f && value <= 1.0f; }

// A value read from a file, brought to the nearer end of the range when it
// lies beyond; false for one that is no finite number at all.
inline bool keepToParameterRange(float& value) {
    if (!std::isfinite(value)) return false;
    value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    return true;
}

}  // namespace ambrelink
