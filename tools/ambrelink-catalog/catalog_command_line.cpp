#include "catalog_command_line.h"

#include <cerrno>
#include <cstdlib>

namespace ambrelink_catalog {
namespace {

// What each command takes: its operands, its options and its usage text.
struct CommandSyntax {
    const char* name;
    Command command;
    int fewestOperands;
    int mostOperands;  // -1: any number
    // Options the command takes, each with its value (if any) after it.
    std::vector<std::string> flags;
    std::vector<std::string> valued;
    const char* usage;
};

const std::vector<CommandSyntax>& commands() {
    static const std::vector<CommandSyntax> all = {
        {"add", Command::Add, 1, 1, {"--synth", "--effect", "--no-register", "--bridge"}, {"--name", "--timeout", "--library"},
         "usage: ambrelink-catalog add PLUGIN [--name NAME] [--synth | --effect] [--bridge] [--no-register]\n"
         "                             [--timeout SECONDS] [--library PATH]\n"
         "\n"
         "Probes a VST 2 plug-in in a separate process, writes its catalogue entry with\n"
         "fresh class identifiers, and registers the adapter library so that hosts find\n"
         "it. A plug-in that crashes, hangs or is not a VST 2 plug-in is catalogued as\n"
         "bad, with the reason. A plug-in of the other width is probed, and later run,\n"
         "in the bridge process of its width.\n"
         "  --name NAME       the name hosts show (default: the file's name)\n"
         "  --synth           offer it to hosts as a soft synth (default for instruments)\n"
         "  --effect          offer it as an effect (default for everything else)\n"
         "  --bridge          run it in a bridge process of its own also when it has the\n"
         "                    adapter's width (the entry's value \"bridge\" is 1)\n"
         "  --no-register     write the catalogue only; run 'register' later\n"
         "  --timeout SECONDS how long the probe may take (default 30)\n"
         "  --library PATH    the adapter library (default: the one beside this program)\n"},
        {"scan", Command::Scan, 0, -1, {"--no-register"}, {"--timeout", "--library"},
         "usage: ambrelink-catalog scan [DIRECTORY...] [--no-register] [--timeout SECONDS]\n"
         "                              [--library PATH]\n"
         "\n"
         "Adds every VST 2 plug-in found in the folders and the folders below them (by\n"
         "default the usual VST folders of this program's width), then registers the\n"
         "adapter library once, and prints what became of each plug-in. Plug-ins of the\n"
         "other width are left for the other width's ambrelink-catalog. Entries whose\n"
         "plug-in file is gone are named, for 'remove --missing'.\n"},
        {"list", Command::List, 0, 0, {}, {},
         "usage: ambrelink-catalog list\n"
         "\n"
         "Shows the catalogue: each entry's name, key, kind, state (ok, bad with the\n"
         "reason, or missing when its plug-in file is gone), registration, filter class\n"
         "(what 'ambrelink-host process --clsid' takes) and path.\n"},
        {"remove", Command::Remove, 0, 1, {"--missing"}, {"--library"},
         "usage: ambrelink-catalog remove NAME|CLSID [--library PATH]\n"
         "       ambrelink-catalog remove --missing [--library PATH]\n"
         "\n"
         "Unregisters the catalogue, deletes one entry (named by its name, its key or its\n"
         "filter's class identifier), or with --missing every entry whose plug-in file\n"
         "is gone, and registers the rest again.\n"},
        {"register", Command::Register, 0, 0, {}, {"--library"},
         "usage: ambrelink-catalog register [--library PATH]\n"
         "\n"
         "Registers every catalogued plug-in, as 'regsvr32 ambrelink.dll' does.\n"},
        {"unregister", Command::Unregister, 0, 0, {}, {"--library"},
         "usage: ambrelink-catalog unregister [--library PATH]\n"
         "\n"
         "Removes the registration of every catalogued plug-in, as 'regsvr32 /u' does.\n"},
        {"probe", Command::Probe, 1, 1, {"--bridge"}, {},
         "usage: ambrelink-catalog probe PLUGIN [--bridge]\n"
         "\n"
         "Loads the plug-in in this process (with --bridge, or for a plug-in of the\n"
         "other width, in a bridge process) and prints what it reports; 'add' and\n"
         "'scan' run this in a separate process.\n"},
    };
    return all;
}

const CommandSyntax* findCommand(const std::string& name) {
    for (const CommandSyntax& syntax : commands())
        if (name == syntax.name) return &syntax;
    return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    for (const std::string& entry : list)
        if (entry == item) return true;
    return false;
}

CommandLine failure(const std::string& message) {
    CommandLine result;
    result.error = message;
    return result;
}

CommandLine help(const std::string& topic) {
    CommandLine result;
    result.outcome = CommandLineOutcome::Help;
    result.helpTopic = topic;
    return result;
}

}  // namespace

std::string usageText(const std::string& command) {
    if (const CommandSyntax* syntax = findCommand(command)) return syntax->usage;
    return "usage: ambrelink-catalog COMMAND [ARGUMENTS]\n"
           "\n"
           "Keeps the catalogue of VST 2 plug-ins that the Ambrelink adapter offers to\n"
           "DirectX hosts, and registers the adapter.\n"
           "  add PLUGIN          probe a plug-in and add it to the catalogue\n"
           "  scan [DIRECTORY...] add every plug-in found in the folders\n"
           "  list                show the catalogue\n"
           "  remove NAME|CLSID   delete an entry (--missing: those whose file is gone)\n"
           "  register            register every catalogued plug-in\n"
           "  unregister          remove every registration\n"
           "  probe PLUGIN        show what a plug-in reports\n"
           "Run 'ambrelink-catalog COMMAND --help' for a command's options.\n"
           "Changing the catalogue needs administrator rights on Windows.\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return failure("no command given");
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h") return help("");
    if (first == "help") return help(arguments.size() > 1 ? arguments[1] : "");
    const CommandSyntax* syntax = findCommand(first);
    if (!syntax) return failure("unknown command '" + first + "'");

    CommandLine result;
    CatalogOptions& options = result.options;
    options.command = syntax->command;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") return help(syntax->name);
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            options.operands.push_back(argument);
            continue;
        }
        std::string name = argument;
        std::string value;
        const size_t equals = argument.find('=');
        bool hasValue = false;
        if (equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        if (contains(syntax->flags, name)) {
            if (hasValue) return failure(name + " takes no value");
            if (name == "--synth" || name == "--effect") {
                if (options.asSoftSynth) return failure("give only one of --synth and --effect");
                options.asSoftSynth = name == "--synth";
            } else if (name == "--no-register") {
                options.registerAfterwards = false;
            } else if (name == "--bridge") {
                options.bridge = true;
            } else if (name == "--missing") {
                options.removeMissing = true;
            }
            continue;
        }
        if (!contains(syntax->valued, name)) return failure(std::string(syntax->name) + " has no option '" + name + "'");
        if (!hasValue) {
            if (i + 1 >= arguments.size()) return failure(name + " needs a value");
            value = arguments[++i];
        }
        if (name == "--name") {
            if (value.empty()) return failure("--name needs a name");
            options.name = value;
        } else if (name == "--library") {
            options.libraryPath = value;
        } else if (name == "--timeout") {
            errno = 0;
            char* end = nullptr;
            long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || errno != 0 || *end != '\0' || seconds < 1 || seconds > longestTimeoutSeconds)
                return failure("--timeout takes seconds from 1 to " + std::to_string(longestTimeoutSeconds) +
                               ", not '" + value + "'");
            options.timeoutSeconds = static_cast<int>(seconds);
        }
    }
    const int count = static_cast<int>(options.operands.size());
    if (syntax->command == Command::Remove && (count == 1) == options.removeMissing)
        return failure(options.removeMissing ? "remove --missing takes no entry"
                                             : "remove needs the name or class identifier of one entry, or --missing");
    if (count < syntax->fewestOperands || (syntax->mostOperands >= 0 && count > syntax->mostOperands)) {
        if (syntax->fewestOperands == 1) return failure(std::string(syntax->name) + " needs one plug-in file");
        return failure(std::string(syntax->name) + " takes no arguments");
    }
    result.outcome = CommandLineOutcome::Run;
    return result;
}

}  // namespace ambrelink_catalog
