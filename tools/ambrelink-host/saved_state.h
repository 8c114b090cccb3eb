// The plug-in's settings kept in a file the way a host keeps them in its
// project: the bytes the filter's IPersistStream::Save writes, restored
// through IPersistStream::Load.
#pragma once

#include "dshow/streams.h"

#include <string>

namespace ambrelink_host {

// Restores the filter's state from the file. False, with `error`, when the
// file cannot be read or the filter refuses it.
bool loadState(IBaseFilter* filter, const std::string& path, std::string& error);

// Writes the filter's state to the file (replacing it). False, with
// `error`, when the filter cannot save or the file cannot be written; no
// partial file is left then.
bool saveState(IBaseFilter* filter, const std::string& path, std::string& error);

}  // namespace ambrelink_host
