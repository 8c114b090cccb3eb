#include "catalog/library_state.h"

namespace ambrelink {

HINSTANCE moduleInstance = nullptr;
LONG volatile liveObjectCount = 0;
bool registering = false;

}  // namespace ambrelink
