// ambrelink-catalog: the configuration program that keeps the catalogue of
// VST 2 plug-ins the Ambrelink adapter offers to DirectX hosts, and
// registers the adapter.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog_command_line.h"
#include "catalog_commands.h"
#include "child_process.h"
#include "plugin_paths.h"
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

namespace {

// The arguments in the ANSI code page. On Windows they are taken from the
// system's UTF-16 command line, so that an argument with characters the
// code page cannot hold is known as such (the runtime's own ANSI arguments
// carry "?" for them, which names another file or none); `unholdable`
// lists those, as shown.
std::vector<std::string> programArguments(int argc, char** argv, std::vector<std::string>& unholdable) {
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) {
            std::string text;
            if (!ambrelink_catalog::cataloguePathText(std::filesystem::path(wide[i]), text)) unholdable.push_back(text);
            arguments.push_back(text);
        }
        LocalFree(wide);
        return arguments;
    }
#endif
    (void)unholdable;
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Why the command cannot run with such an argument; empty when it can.
std::string unholdableArgument(const ambrelink_catalog::CommandLine& commandLine,
                               const std::vector<std::string>& unholdable) {
    if (unholdable.empty()) return {};
    const std::string& first = unholdable.front();
    const auto& operands = commandLine.options.operands;
    if (std::find(operands.begin(), operands.end(), first) != operands.end())
        return ambrelink_catalog::unholdablePathMessage(first);  // a plug-in or a folder
    return "the argument " + first + " has characters this Windows code page cannot hold";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ambrelink_catalog;
#ifdef _WIN32
    // A command-line program fails with a message; the system shows no
    // dialogs of its own for it (missing libraries, faults).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    std::vector<std::string> unholdable;
    std::vector<std::string> arguments = programArguments(argc, argv, unholdable);
    CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.outcome) {
    case CommandLineOutcome::Help: std::fputs(usageText(commandLine.helpTopic).c_str(), stdout); return 0;
    case CommandLineOutcome::Error:
        std::fprintf(stderr, "ambrelink-catalog: %s\n\n%s", commandLine.error.c_str(),
                     usageText(arguments.empty() ? "" : arguments[0]).c_str());
        return 2;
    case CommandLineOutcome::Run: break;
    }
    if (std::string problem = unholdableArgument(commandLine, unholdable); !problem.empty()) {
        std::fprintf(stderr, "ambrelink-catalog: %s\n", problem.c_str());
        return 1;
    }
    if (commandLine.options.command == Command::Probe)
        return runProbeInThisProcess(commandLine.options.operands[0], commandLine.options.bridge);
    ToolContext context;
    context.probeProgram = thisProgramPath();
    return runCommand(commandLine.options, context);
}
