// The configuration window: the list of catalogued plug-ins of both widths
// and the commands that change it.
#pragma once

#include <windows.h>

#include "catalogue_widths.h"

namespace ambrelink_config {

// The columns of the list, left to right.
enum Column { NameColumn, KindColumn, FileColumn, StateColumn, RegisteredColumn, WidthColumn, ColumnCount };

// Opens the window and handles its messages, with its keyboard
// accelerators, until it is closed; the program's exit status.
int runMainWindow(const ConfigSetup& setup, int showCommand);

}  // namespace ambrelink_config
