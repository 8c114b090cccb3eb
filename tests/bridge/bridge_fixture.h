// What the bridge tests share: the environment a bridged plug-in needs (the
// bridge program's folder, and a spy whose settings and log the bridge
// process shares with the test), and hosts that load a plug-in either in
// this process or in a bridge, for tests that run as a table over both.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vst_test_support.h"

namespace bridge_testing {

// Where the plug-in runs: in the host's process, in a bridge of the host's
// width (its catalogue entry asks for one), or, in the 64-bit Windows
// build, as a 32-bit plug-in in the 32-bit bridge.
enum class Placement { inProcess, bridged, otherWidth };

inline void PrintTo(Placement placement, std::ostream* out) {
    *out << (placement == Placement::bridged ? "bridged" : placement == Placement::otherWidth ? "otherWidth" : "inProcess");
}

// The placements this build has that run in a bridge.
std::vector<Placement> bridgedPlacements();

// One of our plug-ins as a placement takes it.
std::string placedPluginPath(Placement placement, const std::string& name);

// An owner whose catalogue entry puts its plug-in in a bridge, or not.
class PlacedOwner : public vsthost_testing::TestOwner {
public:
    explicit PlacedOwner(Placement placement) { entry.bridge = placement == Placement::bridged ? 1 : 0; }
};

// Sets a variable of this program's environment, which the bridges it
// starts inherit.
void setVariable(const char* name, const std::string& value);

// Sets the time limits of bridge calls (milliseconds) in the registry; 0
// removes a value, so the default holds.
void setBridgeTimeouts(unsigned processMs, unsigned otherMs);

// The bridge processes that a process (by default this program) started
// and that still run.
std::vector<unsigned long> bridgeProcesses(unsigned long parent = 0);

}  // namespace bridge_testing
