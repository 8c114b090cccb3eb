// The adapter library's self-registration, run as regsvr32 runs it: the
// library is loaded by path and one of its two registration entry points is
// called. What the adapter shows meanwhile is answered and collected.
#pragma once

#include <windows.h>

#include "adapter_messages.h"

#include <string>
#include <vector>

namespace ambrelink_catalog {

enum class RegistrationStep { Register, Unregister };

struct RegistrationRun {
    bool ran = false;        // the entry point was called
    std::string error;       // why it was not called
    HRESULT result = S_OK;   // what it answered: a failure when an entry could not be registered
    std::string modulePath;  // the library as the system loaded it: the path its classes name
    std::vector<ambrelink_host::AdapterMessage> messages;  // the adapter's, progress window left out
};

RegistrationRun runRegistration(const std::string& libraryPath, RegistrationStep step);

}  // namespace ambrelink_catalog
