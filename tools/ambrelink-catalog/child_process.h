// Runs another program with a time limit and collects its standard output.
// Its standard error is discarded (plug-ins write all sorts there).
#pragma once

#include <string>
#include <vector>

namespace ambrelink_catalog {

struct ChildRun {
    enum class End { Exited, Crashed, TimedOut, NotStarted };
    End end = End::NotStarted;
    int exitCode = -1;      // when Exited
    std::string crash;      // when Crashed: the signal or exception, in words
    std::string output;     // standard output
};

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds);

// This program's own file, to start it again as the probing process.
std::string thisProgramPath();

}  // namespace ambrelink_catalog
