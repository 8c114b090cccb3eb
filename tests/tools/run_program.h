// Runs the built host program as a user would and captures what it says.
#pragma once

#include <string>
#include <vector>

namespace tools_test {

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;  // ended by a signal (Linux) or an exception code (Windows)
    std::string output;    // standard output and standard error together
};

// Runs the program with the arguments (each is quoted for the shell or the
// Windows command line; on Windows they are UTF-8 and reach the program as
// the system's UTF-16 command line).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// The built ambrelink-host, in the form the platform's own calls take.
std::string hostProgramPath();

// ambrelink-host process --plugin PLUGIN [extra...] in out; a crash fails
// the test.
ProgramRun runProcessCommand(const std::string& plugin, const std::string& in, const std::string& out,
                             const std::vector<std::string>& extra = {});

}  // namespace tools_test
