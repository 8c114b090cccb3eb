#pragma once
#include "windows.h"
#include "compat_midi.h"
