// Self-registration entry points. Registering the catalogued plug-ins as COM
// classes, filters and soft synths is built in its own step; until then both
// calls succeed without writing anything.
#include "server/entry_points.h"

#include <olectl.h>

STDAPI DllRegisterServer() { return S_OK; }

STDAPI DllUnregisterServer() { return S_OK; }
