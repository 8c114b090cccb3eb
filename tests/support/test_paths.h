// Paths of what the build made, in the form the platform's own calls take
// (under Wine a Unix path becomes a path on drive Z:).
#pragma once

#include <string>

namespace testing_support {

// A file of the build tree, given relative to the build folder with "/".
std::string buildPath(const std::string& relative);

// A new, empty file of the build tree named `stem` followed by a number no
// other file there has, made by this call alone (an exclusive create): the
// process id is not enough, since programs under Wine that run in different
// prefixes, each with its own numbering, share one build folder.
std::string newBuildFile(const std::string& stem);

// The product library itself.
std::string productLibraryPath();

// One of our own test plug-ins, by its target name ("passthrough", ...).
std::string pluginPath(const std::string& name);

#ifdef AMBRELINK_OTHER_WIDTH_DIR
// The same plug-in as the build of the other width made it.
std::string otherWidthPluginPath(const std::string& name);
#endif

}  // namespace testing_support
