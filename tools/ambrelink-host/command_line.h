// The host program's command line:
//   ambrelink-host process (--plugin PATH | --clsid CLSID) [--block FRAMES] [--channels N]
//                  [--program N] [--param INDEX=VALUE]... [--automate INDEX@SECONDS=VALUE]...
//                  [--load-state FILE] [--save-state FILE] [--library PATH] in.wav out.wav
//   ambrelink-host render --plugin PATH [--block FRAMES] [--rate HZ]
//                  [--tail SECONDS] [--pcm16] [--library PATH] song.mid out.wav
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ambrelink_host {

struct ParameterSetting {
    int index = 0;
    float value = 0.0f;  // the plug-in's own range, 0 to 1
};

// A scheduled change: parameter `index` jumps to `value` at `seconds` of
// stream time.
struct AutomationSetting {
    int index = 0;
    double seconds = 0.0;
    float value = 0.0f;
};

struct ProcessOptions {
    std::string pluginPath;   // a plug-in to catalogue for this run, or
    std::string classId;      // the filter class of a registered catalogue entry
    std::string libraryPath;  // empty: the adapter library beside the program
    std::string inputPath;
    std::string outputPath;
    int blockFrames = 4096;
    // The stream's channel count; none: the file's own.
    std::optional<int> channels;
    std::optional<int> program;
    std::vector<ParameterSetting> parameters;
    std::vector<AutomationSetting> automation;
    std::string loadStatePath;  // empty: none
    std::string saveStatePath;  // empty: none
};

// Seconds --automate takes: up to a day of stream time.
constexpr double maxAutomationSeconds = 86400.0;

struct RenderOptions {
    std::string pluginPath;
    std::string libraryPath;  // empty: the adapter library beside the program
    std::string songPath;
    std::string outputPath;
    int blockFrames = 512;
    int sampleRate = 44100;
    double tailSeconds = 2.0;  // rendered after the song's last event
    bool pcm16 = false;        // write 16-bit PCM instead of 32-bit float
};

constexpr int maxBlockFrames = 1 << 20;
constexpr int maxStreamChannels = 8;  // the most the adapter takes
constexpr int minSampleRate = 8000;
constexpr int maxSampleRate = 384000;
constexpr double maxTailSeconds = 600.0;

enum class CommandLineOutcome { Process, Render, Help, Error };

struct CommandLine {
    CommandLineOutcome outcome = CommandLineOutcome::Error;
    ProcessOptions options;
    RenderOptions render;
    std::string error;  // set when outcome is Error
};

// Parses the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace ambrelink_host
