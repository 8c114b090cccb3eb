// `ambrelink-host render`: a standard MIDI file played through an
// instrument by way of the adapter's soft-synth interfaces, as a soft-synth
// host plays it: its own clock, Connect, Start, timed note events and short
// messages a buffer ahead, and silent float buffers through the filter.
#pragma once

#include "command_line.h"

namespace ambrelink_host {

// Runs the command; the program's exit status (0 on success).
int runRenderCommand(const RenderOptions& options);

}  // namespace ambrelink_host
