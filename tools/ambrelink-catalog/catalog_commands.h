// The catalogue tool's commands. Each returns the program's exit status:
// 0 done, 1 failed (with one line on standard error saying why).
#pragma once

#include "catalog_command_line.h"
#include "plugin_adding.h"

namespace ambrelink_catalog {

// Every command but `probe`, which only the probing process runs.
int runCommand(const CatalogOptions& options, ToolContext& context);

}  // namespace ambrelink_catalog
