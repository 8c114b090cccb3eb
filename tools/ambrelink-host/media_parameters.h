// The plug-in's parameters as a DirectX host reaches them: through the
// filter's IMediaParamInfo (names, units, current values) and IMediaParams
// (setting a value, in the plug-in's own range 0 to 1). A filter that does
// not answer these interfaces has no parameters a host can reach.
#pragma once

#include "dshow/streams.h"

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace ambrelink_host {

// Prints one line per parameter; false if the filter cannot list them.
bool listParameters(IBaseFilter* filter, std::FILE* out);

// Sets each value through IMediaParams::SetParam. False, with `error`, when
// the filter refuses one (an index it does not have, say).
bool setParameters(IBaseFilter* filter, const std::vector<ParameterSetting>& settings, std::string& error);

// Schedules each change through IMediaParams::AddEnvelope, one segment that
// jumps to the value at the given stream time. False, with `error`, when the
// filter refuses one.
bool scheduleChanges(IBaseFilter* filter, const std::vector<AutomationSetting>& settings, std::string& error);

}  // namespace ambrelink_host
