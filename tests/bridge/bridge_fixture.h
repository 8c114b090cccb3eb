// What the bridge tests share: the environment a bridged plug-in needs (the
// bridge program's folder, and a spy whose settings and log the bridge
// process shares with the test), and hosts that load a plug-in either in
// this process or in a bridge, for tests that run as a table over both.
#pragma once

#include <string>
#include <vector>

#include "plugin_placement.h"
#include "vst_test_support.h"

namespace bridge_testing {

using testing_support::allPlacements;
using testing_support::bridgedPlacements;
using testing_support::Placement;
using testing_support::placedPluginPath;
using testing_support::setVariable;

// An owner whose catalogue entry puts its plug-in in a bridge, or not.
class PlacedOwner : public vsthost_testing::TestOwner {
public:
    explicit PlacedOwner(Placement placement) { entry.bridge = placement == Placement::bridged ? 1 : 0; }
};

// Sets the time limits of bridge calls (milliseconds) in the registry; 0
// removes a value, so the default holds.
void setBridgeTimeouts(unsigned processMs, unsigned otherMs);

// The bridge processes that a process (by default this program) started
// and that still run.
std::vector<unsigned long> bridgeProcesses(unsigned long parent = 0);

}  // namespace bridge_testing
