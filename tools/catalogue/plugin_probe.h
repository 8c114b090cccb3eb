// What the catalogue records about a plug-in, found out by loading it
// through the library's own VST host in a separate process: a plug-in that
// crashes or hangs while it is probed takes only that process down.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace ambrelink_catalog {

struct PluginFacts {
    int32_t uniqueId = 0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    bool programChunks = false;
    bool instrument = false;
    bool wantsEvents = false;
    int32_t editorWidth = 0;   // pixels; 0 when the plug-in has no editor or does not say
    int32_t editorHeight = 0;
    int32_t width = 0;  // 32 or 64: what the library was built for; 0 when unknown
};

struct ProbeResult {
    bool cancelled = false;  // the caller stopped the probe: nothing is known
    bool usable = false;
    std::string reason;  // why not, when not usable
    PluginFacts facts;
};

// In the separate process: loads the plug-in (in a bridge process when
// `bridged`, as the adapter will; one of the other width always is), writes
// what it found to standard output in the form readProbeReport reads, and
// returns the process's exit status.
int runProbeInThisProcess(const std::string& pluginPath, bool bridged = false);

// Runs `program probe PLUGIN [--bridge]` and waits at most `timeoutSeconds`
// for it, or until `cancel` (when given) is set.
ProbeResult probePlugin(const std::string& program, const std::string& pluginPath, int timeoutSeconds,
                        const std::atomic<bool>* cancel = nullptr, bool bridged = false);

// The report the probing process writes, and its reading. A report is
// complete only with its last line; anything else is no report.
std::string writeProbeReport(const ProbeResult& result);
bool readProbeReport(const std::string& text, ProbeResult& result);
// The line written before the report, once the plug-in is closed and
// unloaded, and whether the probing process's output has it (a fault after
// it is one of a thread the plug-in left running).
inline constexpr char probeUnloadedLine[] = "ambrelink-probe unloaded";
bool probeGotPastUnloading(const std::string& text);
// Why a plug-in is bad that left a thread running in its own code, which
// faults once it runs on: the probe sees such a thread still there, or the
// fault after the unloaded line.
inline constexpr char leftThreadReason[] = "left a thread running after the plug-in was closed and unloaded";

}  // namespace ambrelink_catalog
