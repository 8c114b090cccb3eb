// The registry views the catalogue lives in. On 64-bit Windows the registry
// shows 32-bit and 64-bit processes each a view of their own of
// HKEY_LOCAL_MACHINE\Software, so each width has its own catalogue; on
// 32-bit Windows, and in the native build, there is one view and one
// catalogue.
#pragma once

#include <windows.h>

namespace ambrelink {

// The flag that opens a key in the other width's view (KEY_WOW64_32KEY in
// the 64-bit library, KEY_WOW64_64KEY in the 32-bit library on 64-bit
// Windows); 0 where there is no other view.
REGSAM otherRegistryView();

// The width, 32 or 64, of the processes that see a view: 0 for this
// library's own, or a flag otherRegistryView() gave.
int registryViewBits(REGSAM view);

}  // namespace ambrelink
