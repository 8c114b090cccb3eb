// The platform headers the base classes build on. The same names serve both
// builds: on Windows they are the toolchain's, natively the stand-in's.
#pragma once

#include <cstring>

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <dshow.h>
#include <mmreg.h>
#include <ocidl.h>
