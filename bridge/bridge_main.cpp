// ambrelink-bridge: hosts one plug-in for the adapter, in a process of the
// plug-in's width. The adapter starts it with the shared region and audio
// area; it is no program for users to start by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <ole2.h>
#else
#include <unistd.h>
#endif

#include "bridge/bridge_process.h"
#include "bridge/bridge_server.h"

namespace {

const char usage[] =
    "usage: ambrelink-bridge --serve REGION AUDIO [HOST]\n"
    "Hosts one VST 2 plug-in for the Ambrelink adapter, which starts this\n"
    "program itself with the handles of the memory it shares with it.\n";

bool parseNumber(const char* text, unsigned long long& number) {
    char* end = nullptr;
    number = std::strtoull(text, &end, 10);
    return end && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ambrelink::bridge;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    unsigned long long regionToken = 0, audioToken = 0, hostToken = 0;
#ifdef _WIN32
    const int expected = 4;
#else
    const int expected = 5;
#endif
    if (argc != expected || std::strcmp(argv[1], "--serve") != 0 || !parseNumber(argv[2], regionToken) ||
        !parseNumber(argv[3], audioToken) || (expected == 5 && !parseNumber(argv[4], hostToken))) {
        std::fputs(usage, stderr);
        return 2;
    }
    static BridgeServer server;
    if (!server.attach(regionToken, audioToken, static_cast<intptr_t>(hostToken))) {
        std::fputs("ambrelink-bridge: the shared memory is not the adapter's\n", stderr);
        return 1;
    }
    auto* header = reinterpret_cast<RegionHeader*>(server.regionData());
#ifdef _WIN32
    // Watching first: whatever comes after may wait on a host that is gone.
    endWithHost(PeerWatch{static_cast<intptr_t>(header->hostProcessHandle)});
    header->bridgeProcessId = GetCurrentProcessId();
    OleInitialize(nullptr);
#else
    header->bridgeProcessId = static_cast<uint32_t>(getpid());
    endWithHost(PeerWatch{static_cast<intptr_t>(hostToken)});
#endif
    return server.run();
}
