#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ambrelink_host {
namespace {

bool parseInteger(const std::string& text, long minimum, long maximum, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseUnitFloat(const std::string& text, float& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 1.0) return false;
    out = static_cast<float>(value);
    return true;
}

bool parseSeconds(const std::string& text, double maximum, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > maximum) return false;
    out = value;
    return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits.
bool isClassIdText(const std::string& text) {
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (text.size() != sizeof pattern - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
    }
    return true;
}

CommandLine failure(const std::string& message) {
    CommandLine result;
    result.outcome = CommandLineOutcome::Error;
    result.error = message;
    return result;
}

}  // namespace

std::string usageText() {
    return "usage: ambrelink-host process (--plugin PATH | --clsid CLSID) [--block FRAMES] [--channels N]\n"
           "                      [--program N] [--param INDEX=VALUE]... [--automate INDEX@SECONDS=VALUE]...\n"
           "                      [--load-state FILE] [--save-state FILE] [--library PATH] in.wav out.wav\n"
           "       ambrelink-host render --plugin PATH [--block FRAMES] [--rate HZ]\n"
           "                      [--tail SECONDS] [--pcm16] [--library PATH] song.mid out.wav\n"
           "\n"
           "process runs a WAV file (16-, 24- or 32-bit PCM, 32- or 64-bit float, plain or\n"
           "WAVE_FORMAT_EXTENSIBLE, 1 to 8 channels) through a VST 2 plug-in wrapped by the\n"
           "Ambrelink adapter, the way a DirectX host does.\n"
           "render plays a standard MIDI file through a VST 2 instrument the way a soft-synth\n"
           "host does and writes what it plays as a stereo WAV file.\n"
           "  --plugin PATH       the VST 2 plug-in library, catalogued for this run only\n"
           "  --clsid CLSID       process: the filter class of a plug-in registered with\n"
           "                      ambrelink-catalog, made by CoCreateInstance alone\n"
           "  --block FRAMES      frames per buffer, 1 to " + std::to_string(maxBlockFrames) +
           " (default 4096; render 512)\n"
           "  --channels N        process: the stream carries N channels, 1 to " + std::to_string(maxStreamChannels) +
           " (default: the file's):\n"
           "                      the file's first N, and silence for those it lacks; the output has N\n"
           "  --program N         process: the plug-in program to select\n"
           "  --param INDEX=VALUE process: set parameter INDEX to VALUE (0 to 1)\n"
           "  --automate INDEX@SECONDS=VALUE\n"
           "                      process: at SECONDS into the file, set parameter INDEX to VALUE\n"
           "                      (repeatable)\n"
           "  --load-state FILE   process: restore the plug-in's settings from FILE before processing\n"
           "  --save-state FILE   process: keep the plug-in's settings in FILE after processing\n"
           "  --rate HZ           render: the sample rate, " + std::to_string(minSampleRate) + " to " +
           std::to_string(maxSampleRate) + " (default 44100)\n"
           "  --tail SECONDS      render: time played after the last event (default 2)\n"
           "  --pcm16             render: write 16-bit PCM instead of 32-bit float\n"
           "  --library PATH      the adapter library for --plugin (default: the one beside\n"
           "                      this program)\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return failure("no command given");
    const std::string& command = arguments[0];
    if (command == "--help" || command == "-h" || command == "help") {
        CommandLine result;
        result.outcome = CommandLineOutcome::Help;
        return result;
    }
    if (command != "process" && command != "render") return failure("unknown command '" + command + "'");
    const bool render = command == "render";

    CommandLine result;
    ProcessOptions& options = result.options;
    if (render) options.blockFrames = result.render.blockFrames;
    std::vector<std::string> files;
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            result.outcome = CommandLineOutcome::Help;
            return result;
        }
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0 || argument == "--") {
            files.push_back(argument);
            continue;
        }
        // "--name value" or "--name=value".
        std::string name = argument;
        std::string value;
        size_t equals = argument.find('=');
        if (equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        } else if (name == "--plugin" || name == "--clsid" || name == "--block" || name == "--program" ||
                   name == "--param" || name == "--library" || name == "--automate" || name == "--load-state" ||
                   name == "--save-state" || name == "--rate" || name == "--tail" || name == "--channels") {
            if (i + 1 >= arguments.size()) return failure(name + " needs a value");
            value = arguments[++i];
        }

        if (name == "--plugin") {
            options.pluginPath = value;
        } else if (name == "--clsid") {
            if (!isClassIdText(value))
                return failure("--clsid takes a class identifier like {01234567-89AB-CDEF-0123-456789ABCDEF}, not '" +
                               value + "'");
            options.classId = value;
        } else if (name == "--library") {
            options.libraryPath = value;
        } else if (name == "--block") {
            if (!parseInteger(value, 1, maxBlockFrames, options.blockFrames))
                return failure("--block takes a frame count from 1 to " + std::to_string(maxBlockFrames) +
                               ", not '" + value + "'");
        } else if (!render && name == "--channels") {
            int channels = 0;
            if (!parseInteger(value, 1, maxStreamChannels, channels))
                return failure("--channels takes a channel count from 1 to " + std::to_string(maxStreamChannels) +
                               ", not '" + value + "'");
            options.channels = channels;
        } else if (render && name == "--rate") {
            if (!parseInteger(value, minSampleRate, maxSampleRate, result.render.sampleRate))
                return failure("--rate takes a sample rate from " + std::to_string(minSampleRate) + " to " +
                               std::to_string(maxSampleRate) + " Hz, not '" + value + "'");
        } else if (render && name == "--tail") {
            if (!parseSeconds(value, maxTailSeconds, result.render.tailSeconds))
                return failure("--tail takes seconds from 0 to 600, not '" + value + "'");
        } else if (render && name == "--pcm16" && equals == std::string::npos) {
            result.render.pcm16 = true;
        } else if (!render && name == "--program") {
            int program = 0;
            if (!parseInteger(value, 0, 0x7FFFFFFF, program))
                return failure("--program takes a program number from 0, not '" + value + "'");
            options.program = program;
        } else if (!render && name == "--param") {
            size_t separator = value.find('=');
            ParameterSetting setting;
            if (separator == std::string::npos ||
                !parseInteger(value.substr(0, separator), 0, 0x7FFFFFFF, setting.index) ||
                !parseUnitFloat(value.substr(separator + 1), setting.value))
                return failure("--param takes INDEX=VALUE with VALUE from 0 to 1, not '" + value + "'");
            options.parameters.push_back(setting);
        } else if (!render && name == "--automate") {
            const size_t at = value.find('@');
            const size_t equals = value.find('=', at == std::string::npos ? 0 : at);
            AutomationSetting setting;
            if (at == std::string::npos || equals == std::string::npos ||
                !parseInteger(value.substr(0, at), 0, 0x7FFFFFFF, setting.index) ||
                !parseSeconds(value.substr(at + 1, equals - at - 1), maxAutomationSeconds, setting.seconds) ||
                !parseUnitFloat(value.substr(equals + 1), setting.value))
                return failure("--automate takes INDEX@SECONDS=VALUE with SECONDS from 0 to " +
                               std::to_string(static_cast<int>(maxAutomationSeconds)) +
                               " and VALUE from 0 to 1, not '" + value + "'");
            options.automation.push_back(setting);
        } else if (!render && (name == "--load-state" || name == "--save-state")) {
            if (value.empty()) return failure(name + " needs a file name");
            (name == "--load-state" ? options.loadStatePath : options.saveStatePath) = value;
        } else {
            return failure("unknown option '" + name + "'");
        }
    }
    if (render) {
        if (options.pluginPath.empty()) return failure("--plugin is required");
        if (!options.classId.empty()) return failure("render takes --plugin, not --clsid");
        if (files.size() != 2) return failure("render needs a MIDI file and an output file");
        RenderOptions& renderOptions = result.render;
        renderOptions.pluginPath = options.pluginPath;
        renderOptions.libraryPath = options.libraryPath;
        renderOptions.blockFrames = options.blockFrames;
        renderOptions.songPath = files[0];
        renderOptions.outputPath = files[1];
        result.outcome = CommandLineOutcome::Render;
        return result;
    }
    if (options.pluginPath.empty() && options.classId.empty())
        return failure("--plugin is required (or --clsid for a registered filter)");
    if (!options.pluginPath.empty() && !options.classId.empty()) return failure("give --plugin or --clsid, not both");
    if (files.size() != 2) return failure("process needs an input and an output file");
    options.inputPath = files[0];
    options.outputPath = files[1];
    result.outcome = CommandLineOutcome::Process;
    return result;
}

}  // namespace ambrelink_host
