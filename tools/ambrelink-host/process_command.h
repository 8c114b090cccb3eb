// `ambrelink-host process`: one WAV file through one plug-in, by way of the
// adapter's COM objects.
#pragma once

#include "command_line.h"

namespace ambrelink_host {

// Runs the command; the program's exit status (0 on success). Messages go
// to standard output, errors to standard error.
int runProcessCommand(const ProcessOptions& options);

}  // namespace ambrelink_host
