// Where a test runs one of our plug-ins, for tests that run as a table over
// the host's own process and a bridge process; and the environment that a
// bridged plug-in needs for the test to read its log.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// In the host's process, in a bridge of the host's width (its catalogue
// entry asks for one), or, in the 64-bit Windows build, as the 32-bit build
// of it in the 32-bit bridge.
enum class Placement { inProcess, bridged, otherWidth };

inline void PrintTo(Placement placement, std::ostream* out) {
    *out << (placement == Placement::bridged ? "bridged" : placement == Placement::otherWidth ? "otherWidth" : "inProcess");
}

// The placements this build has that run in a bridge.
std::vector<Placement> bridgedPlacements();
// In process, then each of those.
std::vector<Placement> allPlacements();

// One of our plug-ins as a placement takes it.
std::string placedPluginPath(Placement placement, const std::string& name);

// Sets a variable of this program's environment, which the bridges it
// starts inherit.
void setVariable(const char* name, const std::string& value);

// From now on the spy and the MIDI recorder keep their settings and logs
// in files of the build folder that every process loading them maps, so a
// test reads the log of a plug-in that runs in a bridge; the files go when
// the program ends. Call it before either plug-in is first loaded (from a
// static initializer).
bool sharePluginLogsWithBridges();

}  // namespace testing_support
