// Starting a bridge for a VstHost: where the program is, the time limits
// the registry sets, and the client that speaks to it.
#include <windows.h>

#include <new>

#include "bridge/bridge_client.h"

namespace ambrelink {
namespace {

// Under the adapter's own key, beside "BankPath".
constexpr char settingsKeyPath[] = "Software\\Corvantic\\Ambrelink";

void readMilliseconds(HKEY key, const char* name, uint32_t& milliseconds) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value && value > 0)
        milliseconds = value;
}

}  // namespace

namespace bridge {

BridgeTimeouts readBridgeTimeouts() {
    BridgeTimeouts timeouts;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, settingsKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        readMilliseconds(key, "bridgeProcessTimeout", timeouts.processMs);
        readMilliseconds(key, "bridgeTimeout", timeouts.otherMs);
        RegCloseKey(key);
    }
    return timeouts;
}

}  // namespace bridge

BridgedPlugin* startBridgedPlugin(bool sixtyFourBit, VstHost& host) {
    char program[MAX_PATH];
    if (!bridge::findBridgeProgram(sixtyFourBit, program, sizeof program)) return nullptr;
    auto* client = new (std::nothrow) bridge::BridgeClient(host);
    if (!client) return nullptr;
    if (!client->start(program, bridge::readBridgeTimeouts())) {
        delete client;
        return nullptr;
    }
    return client;
}

}  // namespace ambrelink
