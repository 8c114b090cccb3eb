// The DirectShow headers for the native build, gathered as the platform's
// dshow.h gathers them.
#pragma once

#include "windows.h"
#include "mmsystem.h"
#include "objidl.h"
#include "ocidl.h"
#include "strmif.h"
#include "evcode.h"
#include "control.h"
#include "uuids.h"
#include "vfwmsgs.h"
