// On Linux the platform layer records the adapter's message boxes inside the
// process without showing them; the program has no window to answer.
#include "adapter_messages.h"

namespace ambrelink_host {

AdapterMessageWatch::AdapterMessageWatch() = default;
AdapterMessageWatch::~AdapterMessageWatch() = default;

std::vector<AdapterMessage> AdapterMessageWatch::messages() const { return {}; }

bool AdapterMessageWatch::available() { return false; }

}  // namespace ambrelink_host
