// The probing process's report: one "name value" line per fact, then the
// verdict, then a closing line. For example:
//   ambrelink-probe 1
//   uniqueId 1734955374
//   numInputs 2
//   ...
//   usable yes
//   end
// or, for a plug-in the adapter would not load:
//   usable no Not a valid VST plug-in (bad magic)
#include "plugin_probe.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace ambrelink_catalog {
namespace {

constexpr char firstLine[] = "ambrelink-probe 1";
constexpr char lastLine[] = "end";

struct NumberFact {
    const char* name;
    int32_t PluginFacts::*field;
};
const NumberFact numberFacts[] = {
    {"uniqueId", &PluginFacts::uniqueId},       {"numInputs", &PluginFacts::numInputs},
    {"numOutputs", &PluginFacts::numOutputs},   {"numPrograms", &PluginFacts::numPrograms},
    {"numParams", &PluginFacts::numParams},     {"editorWidth", &PluginFacts::editorWidth},
    {"editorHeight", &PluginFacts::editorHeight}, {"width", &PluginFacts::width},
};
struct FlagFact {
    const char* name;
    bool PluginFacts::*field;
};
const FlagFact flagFacts[] = {
    {"programChunks", &PluginFacts::programChunks},
    {"instrument", &PluginFacts::instrument},
    {"wantsEvents", &PluginFacts::wantsEvents},
};

// One line without its end; on Windows the C runtime writes "\r\n".
bool nextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool parseNumber(const std::string& text, int32_t& out) {
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

std::string writeProbeReport(const ProbeResult& result) {
    std::ostringstream out;
    out << firstLine << '\n';
    for (const NumberFact& fact : numberFacts) out << fact.name << ' ' << result.facts.*fact.field << '\n';
    for (const FlagFact& fact : flagFacts) out << fact.name << ' ' << (result.facts.*fact.field ? 1 : 0) << '\n';
    out << "usable " << (result.usable ? "yes" : "no");
    if (!result.usable) {
        std::string reason = result.reason;
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        out << ' ' << reason;
    }
    out << '\n' << lastLine << '\n';
    return out.str();
}

bool readProbeReport(const std::string& text, ProbeResult& result) {
    std::istringstream in(text);
    std::string line;
    // A plug-in may print to standard output too: the report starts at its
    // first line.
    bool started = false;
    while (!started && nextLine(in, line)) started = line == firstLine;
    if (!started) return false;
    ProbeResult read;
    bool verdict = false;
    while (nextLine(in, line)) {
        if (line == lastLine) {
            if (!verdict) return false;
            result = read;
            return true;
        }
        const size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (name == "usable") {
            read.usable = value == "yes";
            if (!read.usable) read.reason = value.size() > 3 ? value.substr(3) : std::string("the plug-in is not usable");
            verdict = true;
            continue;
        }
        for (const NumberFact& fact : numberFacts)
            if (name == fact.name && !parseNumber(value, read.facts.*fact.field)) return false;
        for (const FlagFact& fact : flagFacts)
            if (name == fact.name) read.facts.*fact.field = value == "1";
    }
    return false;
}

bool probeGotPastUnloading(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (nextLine(in, line))
        if (line == probeUnloadedLine) return true;
    return false;
}

}  // namespace ambrelink_catalog
