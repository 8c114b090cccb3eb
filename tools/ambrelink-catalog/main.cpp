// ambrelink-catalog: the configuration program that keeps the catalogue of
// VST 2 plug-ins the Ambrelink adapter offers to DirectX hosts, and
// registers the adapter.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "catalog_command_line.h"
#include "catalog_commands.h"
#include "child_process.h"
#include "plugin_probe.h"

#if defined(__SANITIZE_ADDRESS__)
// What a probed plug-in allocates is the plug-in's: the probing process
// reports no leaks of plug-in code.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:broken_plugins.cpp\n"
           "leak:faulting_plugins.cpp\n"
           "leak:/usr/lib/vst/\n";
}
#endif

int main(int argc, char** argv) {
    using namespace ambrelink_catalog;
#ifdef _WIN32
    // A command-line program fails with a message; the system shows no
    // dialogs of its own for it (missing libraries, faults).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.outcome) {
    case CommandLineOutcome::Help: std::fputs(usageText(commandLine.helpTopic).c_str(), stdout); return 0;
    case CommandLineOutcome::Error:
        std::fprintf(stderr, "ambrelink-catalog: %s\n\n%s", commandLine.error.c_str(),
                     usageText(arguments.empty() ? "" : arguments[0]).c_str());
        return 2;
    case CommandLineOutcome::Run: break;
    }
    if (commandLine.options.command == Command::Probe) return runProbeInThisProcess(commandLine.options.operands[0]);
    ToolContext context;
    context.probeProgram = thisProgramPath();
    return runCommand(commandLine.options, context);
}
