// The tool's side of a probe: starts the probing process and reads its
// report; a process that crashes, hangs or reports nothing makes the
// plug-in bad, with the reason.
#include "plugin_probe.h"

#include "child_process.h"

namespace ambrelink_catalog {

ProbeResult probePlugin(const std::string& program, const std::string& pluginPath, int timeoutSeconds,
                        const std::atomic<bool>* cancel, bool bridged) {
    ProbeResult result;
    std::vector<std::string> arguments = {"probe", pluginPath};
    if (bridged) arguments.push_back("--bridge");
    ChildRun run = runChild(program, arguments, timeoutSeconds, ChildErrors::Discard, cancel);
    switch (run.end) {
    case ChildRun::End::Cancelled:
        result.cancelled = true;
        result.reason = "the probe was cancelled";
        return result;
    case ChildRun::End::NotStarted:
        result.reason = "the probe could not be started (" + program + ")";
        return result;
    case ChildRun::End::TimedOut:
        result.reason = "did not finish loading within " + std::to_string(timeoutSeconds) + " s";
        return result;
    case ChildRun::End::Crashed:
    case ChildRun::End::Exited:
        break;
    }
    // A complete report counts even if the process crashed afterwards, at
    // its very end: the plug-in was loaded, asked and unloaded by then, and
    // the threads it left had their moment to fault.
    if (readProbeReport(run.output, result)) return result;
    result.usable = false;
    // Ending before the report is a crash, however it ended: abort() is an
    // exit status on Windows and a signal elsewhere.
    const std::string how =
        run.end == ChildRun::End::Crashed ? run.crash : "it ended with exit status " + std::to_string(run.exitCode);
    if (probeGotPastUnloading(run.output))
        result.reason = std::string(leftThreadReason) + ", which crashed the process (" + how + ")";
    else
        result.reason = "crashed the process while it was probed (" + how + ")";
    return result;
}

}  // namespace ambrelink_catalog
