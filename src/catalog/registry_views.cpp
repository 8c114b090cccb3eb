#include "catalog/registry_views.h"

namespace ambrelink {

REGSAM otherRegistryView() {
#if defined(_WIN64)
    return KEY_WOW64_32KEY;
#elif defined(_WIN32)
    BOOL underWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64 ? REGSAM{KEY_WOW64_64KEY} : REGSAM{0};
#else
    return 0;
#endif
}

int registryViewBits(REGSAM view) {
    constexpr int ownBits = sizeof(void*) == 8 ? 64 : 32;
    return view == 0 ? ownBits : 96 - ownBits;
}

}  // namespace ambrelink
