// The function through which a plug-in asks its host for things: the
// audioMasterCallback handed to the plug-in's entry function.
#pragma once

#include "vsthost/vst2_abi.h"

namespace ambrelink {

// Answers a plug-in's request. The calling plug-in's host is found through
// the record's resvd1 member, which load fills in; requests that come before
// that (from inside the entry function) are answered without a host.
intptr_t VSTCALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);

// The answer to audioMasterCurrentId: "TEST" as a big-endian code.
constexpr intptr_t hostCurrentPluginId = 0x54455354;

}  // namespace ambrelink
