// How our test plug-ins export their entry function under the name a host
// looks for. Natively an assembler label gives the function that name; the
// Windows build writes a module-definition file that maps the name onto
// pluginEntry ("main" cannot be exported from a DLL any other way).
#pragma once

#include "vst2_abi.h"

#ifdef _WIN32
#define PLUGIN_ENTRY(exportName) extern "C" AEffect* VSTCALLBACK pluginEntry(audioMasterCallback host)
#define PLUGIN_EXPORT extern "C"
#else
#define PLUGIN_ENTRY(exportName)                                                              \
    extern "C" __attribute__((visibility("default"))) AEffect* pluginEntry(audioMasterCallback) \
        __asm__(#exportName);                                                                 \
    extern "C" AEffect* pluginEntry(audioMasterCallback host)
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
