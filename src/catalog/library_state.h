// State shared by the whole library: its module handle, the count of live
// objects that keeps it loaded, and the flag that marks self-registration.
#pragma once

#include <windows.h>

namespace ambrelink {

// The library's own module, stored by DllMain; used for its resources and
// for the path written at registration.
extern HINSTANCE moduleInstance;

// Filters, factories, pages and handed-out name lists alive now. Changed atomically.
extern LONG volatile liveObjectCount;

// Set while DllRegisterServer or DllUnregisterServer runs: filters made then
// load no plug-in and open no MIDI port.
extern bool registering;

inline void objectCreated() { InterlockedIncrement(&liveObjectCount); }
inline void objectDestroyed() { InterlockedDecrement(&liveObjectCount); }

}  // namespace ambrelink
