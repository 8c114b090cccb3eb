// What the bridge tests share: the environment a bridged plug-in needs (the
// bridge program's folder, and a spy whose settings and log the bridge
// process shares with the test), and hosts that load a plug-in either in
// this process or in a bridge, for tests that run as a table over both.
#pragma once

#include <ostream>
#include <string>

#include "vst_test_support.h"

namespace bridge_testing {

enum class Placement { inProcess, bridged };

inline void PrintTo(Placement placement, std::ostream* out) {
    *out << (placement == Placement::bridged ? "bridged" : "inProcess");
}

inline std::string placementName(const ::testing::TestParamInfo<Placement>& info) {
    return info.param == Placement::bridged ? "Bridged" : "InProcess";
}

// An owner whose catalogue entry puts its plug-in in a bridge, or not.
class PlacedOwner : public vsthost_testing::TestOwner {
public:
    explicit PlacedOwner(Placement placement) { entry.bridge = placement == Placement::bridged ? 1 : 0; }
};

// Sets the time limits of bridge calls (milliseconds) in the registry; 0
// removes a value, so the default holds.
void setBridgeTimeouts(unsigned processMs, unsigned otherMs);

// Bridge processes of this test program alive now (natively: children
// running the bridge program).
int runningBridges();

}  // namespace bridge_testing
