// ambrelink-host: drives the Ambrelink adapter the way a DirectX host does.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "plugin_check.h"
#include "process_command.h"
#include "render_command.h"

#if defined(__SANITIZE_ADDRESS__)
// What a plug-in allocates is the plug-in's: the program reports no leaks
// of plug-in code. The adapter abandons a plug-in that crashed together
// with its memory, as our test plug-ins that fault on purpose show.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:faulting_plugins.cpp\n"
           "leak:/usr/lib/vst/\n";
}
#endif

int main(int argc, char** argv) {
    using namespace ambrelink_host;
#ifdef _WIN32
    // A command-line program fails with a message; the system shows no
    // dialogs of its own for it (missing libraries, faults).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The plug-in probe's child process (see plugin_check.h); not a user's command.
    if (arguments.size() == 2 && arguments[0] == "probe-plugin") return runProbeCommand(arguments[1]);
    CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.outcome) {
    case CommandLineOutcome::Help: std::fputs(usageText().c_str(), stdout); return 0;
    case CommandLineOutcome::Error:
        std::fprintf(stderr, "ambrelink-host: %s\n\n%s", commandLine.error.c_str(), usageText().c_str());
        return 2;
    case CommandLineOutcome::Render: return runRenderCommand(commandLine.render);
    case CommandLineOutcome::Process: break;
    }
    return runProcessCommand(commandLine.options);
}
