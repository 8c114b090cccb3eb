// The catalogue tool's command line:
//   ambrelink-catalog add PLUGIN [--name NAME] [--synth | --effect] [--no-register]
//   ambrelink-catalog scan [DIRECTORY...] [--no-register]
//   ambrelink-catalog list
//   ambrelink-catalog remove NAME|CLSID | --missing
//   ambrelink-catalog register | unregister
//   ambrelink-catalog probe PLUGIN
// with --library PATH and --timeout SECONDS where they apply, and --help
// on every command.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ambrelink_catalog {

enum class Command { Add, Scan, List, Remove, Register, Unregister, Probe };

struct CatalogOptions {
    Command command = Command::List;
    std::vector<std::string> operands;  // the plug-in, the folders, or the entry
    std::string name;                   // --name
    std::optional<bool> asSoftSynth;    // --synth / --effect; unset: as the probe finds it
    bool registerAfterwards = true;     // cleared by --no-register
    bool bridge = false;                // --bridge: in a bridge process even at the adapter's width
    bool removeMissing = false;         // remove --missing: every entry whose file is gone
    int timeoutSeconds = 30;            // how long one probe may take
    std::string libraryPath;            // --library; empty: the adapter beside this program
};

constexpr int longestTimeoutSeconds = 3600;

enum class CommandLineOutcome { Run, Help, Error };

struct CommandLine {
    CommandLineOutcome outcome = CommandLineOutcome::Error;
    CatalogOptions options;
    std::string helpTopic;  // the command whose help was asked for; "" for the overview
    std::string error;      // set when outcome is Error
};

// Parses the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The help of one command ("add", "scan", ...), or the overview for "".
std::string usageText(const std::string& command);

}  // namespace ambrelink_catalog
