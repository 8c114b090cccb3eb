#include "pending_output.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace ambrelink_host {

bool PendingOutput::commit(std::string& error) {
    if (settled) return true;
#ifdef _WIN32
    const bool moved = MoveFileExA(partialPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    const std::string why = moved ? std::string() : "error " + std::to_string(GetLastError());
#else
    const bool moved = std::rename(partialPath.c_str(), finalPath.c_str()) == 0;
    const std::string why = moved ? std::string() : std::strerror(errno);
#endif
    if (!moved) {
        error = "cannot put the output in place as " + finalPath + " (" + why + ")";
        discard();
        return false;
    }
    settled = true;
    return true;
}

void PendingOutput::discard() {
    if (settled) return;
    std::remove(partialPath.c_str());
    settled = true;
}

}  // namespace ambrelink_host
