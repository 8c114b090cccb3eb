// The probing process's side: loads the plug-in through the library's own
// VST host, exactly as a filter would, reads what the plug-in reports, and
// unloads it again. The host's messages (a library that is no plug-in, a
// fault while loading) are answered and become the reason.
#include "plugin_probe.h"

#include "adapter_messages.h"
#include "child_process.h"
#include "catalog/plugin_entry.h"
#include "vsthost/library_width.h"
#include "vsthost/vst_host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace ambrelink_catalog {
namespace {

// Numbers of the VST 2 interface that only the configuration program uses:
// the editor's rectangle, asked for before the editor is opened.
constexpr int32_t effEditGetRect = 13;
struct EditorRectangle {
    int16_t top, left, bottom, right;
};

constexpr char seriousErrorCaption[] = "Ambrelink: Serious error";

// The owner a VST host needs: a catalogue entry of the plug-in's own, and
// nothing to mark or repaint.
class ProbeOwner : public ambrelink::VstHostOwner {
public:
    ProbeOwner(const std::string& pluginPath, bool bridged) {
        std::memset(&entry, 0, sizeof entry);
        entry.bridge = bridged ? 1 : 0;
        std::snprintf(entry.FullName, sizeof entry.FullName, "%s", pluginPath.c_str());
        std::snprintf(entry.FullPath, sizeof entry.FullPath, "%s", pluginPath.c_str());
        entry.defMidiPort = -1;
    }
    const ambrelink::PluginEntry& catalogEntry() const override { return entry; }
    void markStateChanged() override {}
    void repaintPagePanel() override {}

private:
    ambrelink::PluginEntry entry;
};

std::string reasonFrom(const std::vector<ambrelink_host::AdapterMessage>& messages) {
    for (const auto& message : messages) {
        if (message.caption == seriousErrorCaption) return "raised a processor fault while it was loaded";
        if (!message.text.empty()) return message.text;
    }
    return "cannot be loaded as a library";
}

#ifdef _WIN32
void readEditorSize(AEffect* effect, PluginFacts& facts) {
    if (!(effect->flags & effFlagsHasEditor)) return;
    EditorRectangle* rectangle = nullptr;
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rectangle, 0.0f);
    if (!rectangle || rectangle->right <= rectangle->left || rectangle->bottom <= rectangle->top) return;
    facts.editorWidth = rectangle->right - rectangle->left;
    facts.editorHeight = rectangle->bottom - rectangle->top;
}
#endif

// How long threads the plug-in left running after it was unloaded are
// given to show themselves: such a thread runs on in code that is no longer
// there, and faults as soon as it is scheduled.
constexpr auto leftThreadsWait = std::chrono::milliseconds(500);

void waitForThreadsLeftRunning(int threadsBefore) {
    const auto deadline = std::chrono::steady_clock::now() + leftThreadsWait;
    while (threadsInThisProcess() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int runProbeInThisProcess(const std::string& pluginPath, bool bridged) {
    makeUnhandledFaultsEndTheProcess();
    const int threadsBefore = threadsInThisProcess();
    ProbeResult result;
    LibraryImage image;  // the plug-in's, while it is loaded
    {
        ambrelink_host::AdapterMessageWatch watch;
        ProbeOwner owner(pluginPath, bridged);
        ambrelink::VstHost host(owner);
        host.load(pluginPath.c_str());
        if (const AEffect* loaded = host.plugin()) {
            AEffect* effect = const_cast<AEffect*>(loaded);
            // In this process, the plug-in's own code is where its
            // dispatcher is (a bridged plug-in's is in the bridge's).
            if (!host.isBridged()) {
                image = libraryImageHolding(reinterpret_cast<const void*>(effect->dispatcher));
                sayWhenFaultsAreInUnloadedCode(image, probeUnloadedLine);
            }
            PluginFacts& facts = result.facts;
            facts.uniqueId = effect->uniqueID;
            facts.numInputs = effect->numInputs;
            facts.numOutputs = effect->numOutputs;
            facts.numPrograms = effect->numPrograms;
            facts.numParams = effect->numParams;
            facts.programChunks = (effect->flags & effFlagsProgramChunks) != 0;
            facts.instrument = (effect->flags & effFlagsIsSynth) != 0;
            // Instruments are the plug-ins that take MIDI events.
            facts.wantsEvents = facts.instrument;
#ifdef _WIN32
            // Natively there are no editor windows to size.
            readEditorSize(effect, facts);
#endif
            result.usable = true;
        } else {
            result.reason = reasonFrom(watch.messages());
        }
        host.unload();
        const ambrelink::LibraryWidth width = ambrelink::readLibraryWidth(pluginPath.c_str());
        result.facts.width = width == ambrelink::LibraryWidth::Bits32 ? 32 : width == ambrelink::LibraryWidth::Bits64 ? 64 : 0;
    }
    // The report comes only after the plug-in had its chance to fault with
    // the threads it left behind: a fault then is still the plug-in's.
    std::fflush(stdout);
    std::printf("%s\n", probeUnloadedLine);
    std::fflush(stdout);
    // A thread that started in the plug-in's code and outlived it is known
    // at once, however long the system takes to run it into the fault.
    if (threadsStartedIn(image) > 0) {
        result.usable = false;
        result.reason = std::string(leftThreadReason) + ", in its own code";
    } else {
        waitForThreadsLeftRunning(threadsBefore);
    }
    std::fputs(writeProbeReport(result).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace ambrelink_catalog
