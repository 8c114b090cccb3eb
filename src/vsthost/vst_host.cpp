// VstHost: construction, loading and validation of the plug-in, sample rate
// and block size with the host's own channel buffers, processing, switching
// on and off, unloading and destruction.
#include "vsthost/vst_host.h"

#include <cstring>
#include <new>

#include "catalog/serious_error_dialog.h"
#include "vsthost/fault_guard.h"
#include "vsthost/host_callback.h"
#include "vsthost/idle_timer_registry.h"
#include "vsthost/library_width.h"
#include "vsthost/plugin_entry_point.h"

namespace ambrelink {
namespace {

constexpr int32_t loadSampleRate = 44100;
constexpr int32_t initialBlockSize = 8192;  // announced at open, before the real format is known
constexpr int32_t loadBlockSize = 1024;

void showLoadError(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_OK | MB_SYSTEMMODAL);
}

intptr_t send(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
              float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '\\';
#else
    return c == '\\' || c == '/';  // native paths use "/"
#endif
}

// The last non-empty component of the path, up to its first ".".
void buildDisplayName(const char* path, char* name, size_t capacity) {
    const char* pieceStart = nullptr;
    size_t pieceLength = 0;
    for (const char* p = path; *p;) {
        while (*p && isPathSeparator(*p)) ++p;
        const char* start = p;
        while (*p && !isPathSeparator(*p)) ++p;
        if (p > start) {
            pieceStart = start;
            pieceLength = static_cast<size_t>(p - start);
        }
    }
    size_t kept = 0;
    while (kept < pieceLength && pieceStart[kept] != '.') ++kept;
    if (kept >= capacity) kept = capacity - 1;
    if (kept) std::memcpy(name, pieceStart, kept);
    name[kept] = '\0';
}

struct LoadRequest {
    VstHost* host;
    const char* path;
};

}  // namespace

VstHost::VstHost(VstHostOwner& hostOwner) : owner(hostOwner) {
    timeInfo.sampleRate = 44100.0;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    extMidiMode = owner.catalogEntry().extMidiMode;
    idleTimerId = IdleTimerRegistry::startTimerFor(this);
}

VstHost::~VstHost() {
    IdleTimerRegistry::stopTimerFor(this);
    delete[] programNames;
    programNames = nullptr;
    unload();
    delete retiredGenericEditor;
    // A fault that no idle tick has reported yet (in effClose, say) is
    // reported now: there will be no further tick.
    if (crashReportDue.exchange(false)) showCrashMessage();
}

// Natively the system's loader runs a library's start-up and clean-up code
// with its lock held: a jump out of a fault there would leave that lock
// taken, and every later library load on any thread would hang. So natively
// the library is loaded and released outside the guarded span, and a fault
// in that code ends the process as it would without us; the calls into the
// plug-in (its entry function and requests) stay guarded. Windows' loader
// contains a fault in DllMain itself: there the whole load stays guarded.
#ifdef _WIN32
constexpr bool loaderRunsUnderGuard = true;
#else
constexpr bool loaderRunsUnderGuard = false;
#endif

void VstHost::load(const char* libraryPath) {
    while (processing.load()) Sleep(0);
    LoadRequest request{this, libraryPath ? libraryPath : ""};
    // The plug-in loaded before goes first. Its requests are guarded one by
    // one, and a fault there (in its effClose) is that plug-in's crash, not
    // a fault of this load.
    if (opened) unload();
    // The requests inside (setFormat's, say) have guards of their own: a
    // fault caught there is a fault during load all the same.
    faultedWhileLoading = false;
    loading.store(true);
    bool finished;
    if (loaderRunsUnderGuard) {
        finished = runUnderFaultGuard(&VstHost::runLoadSteps, &request);
    } else {
        openLibrary(request.path);
        finished = runUnderFaultGuard(&VstHost::runStartSteps, &request);
        releaseRefusedLibrary();
    }
    loading.store(false);
    if (!finished || faultedWhileLoading) {
        // What the steps before the fault set stays as it is, except that a
        // plug-in that faulted is not used; the library stays loaded, since
        // its code may still be running somewhere.
        effect = nullptr;
        showSeriousErrorDialog(owner.catalogEntry().FullName);
    }
}

void VstHost::runLoadSteps(void* request) {
    auto* load = static_cast<LoadRequest*>(request);
    load->host->openLibrary(load->path);
    load->host->startPlugin();
    load->host->releaseRefusedLibrary();
}

void VstHost::runStartSteps(void* request) { static_cast<LoadRequest*>(request)->host->startPlugin(); }

void VstHost::openLibrary(const char* libraryPath) {
    // A new plug-in: whatever happened to the one before is its own story.
    crashed.store(false);

    size_t pathLength = std::strlen(libraryPath);
    effect = nullptr;
    module = nullptr;
    if (pathLength >= sizeof pluginPath) {
        // Cut short it would name another file; treat it as one that does not load.
        pluginPath[0] = '\0';
        return;
    }
    std::memcpy(pluginPath, libraryPath, pathLength + 1);
    bool sixtyFourBit = false;
    if (wantsBridge(pluginPath, sixtyFourBit)) {
        // A bridge that cannot be started is a library that does not load.
        bridged = startBridgedPlugin(sixtyFourBit, *this);
        return;
    }
    module = LoadLibraryA(pluginPath);
}

bool VstHost::wantsBridge(const char* libraryPath, bool& sixtyFourBit) const {
    const LibraryWidth width = readLibraryWidth(libraryPath);
#ifdef _WIN32
    // One of the other width cannot load here at all.
    if ((width == LibraryWidth::Bits32 || width == LibraryWidth::Bits64) && width != thisProcessWidth) {
        sixtyFourBit = width == LibraryWidth::Bits64;
        return true;
    }
#endif
    sixtyFourBit = thisProcessWidth == LibraryWidth::Bits64;
    return width == thisProcessWidth && owner.catalogEntry().bridge == 1;
}

void VstHost::refuseLibrary(const char* text, const char* caption) {
    showLoadError(text, caption);
    refusedModule = module;
    module = nullptr;
    refusedBridge = bridged;
    bridged = nullptr;
}

void VstHost::releaseRefusedLibrary() {
    if (refusedModule) FreeLibrary(refusedModule);
    refusedModule = nullptr;
    delete refusedBridge;
    refusedBridge = nullptr;
}

// Keeps no object with a destructor on its stack: a fault inside the
// plug-in leaves this function by a long jump.
void VstHost::startPlugin() {
    AEffect* record = nullptr;
    if (bridged) {
        // The bridge looks the entry function up and calls it; its record
        // stands in for the plug-in's from here on.
        switch (bridged->open(pluginPath)) {
        case BridgedPlugin::Opened::plugin: record = bridged->record(); break;
        case BridgedPlugin::Opened::noRecord: break;
        case BridgedPlugin::Opened::noEntryPoint:
            refuseLibrary("Not a valid VST plug-in (bad entry point)", "Ambrelink Error");
            return;
        case BridgedPlugin::Opened::noLibrary:
        case BridgedPlugin::Opened::failed:
            refusedBridge = bridged;  // as a library that does not load
            bridged = nullptr;
            return;
        }
    } else {
        if (!module) return;
        VstPluginEntryProc entry = findPluginEntry(module);
        if (!entry) {
            refuseLibrary("Not a valid VST plug-in (bad entry point)", "Ambrelink Error");
            return;
        }
        record = entry(hostCallback);
    }
    if (!record || !record->dispatcher) {
        refuseLibrary("Not a valid VST plug-in (invalid effect)", "Ambrelink Error");
        return;
    }
    record->resvd1 = reinterpret_cast<intptr_t>(this);
    if (record->magic != kEffectMagic) {
        refuseLibrary("Not a valid VST plug-in (bad magic)", "Error");
        return;
    }

    send(record, effOpen);
    send(record, effSetSampleRate, 0, 0, nullptr, static_cast<float>(loadSampleRate));
    send(record, effSetBlockSize, 0, initialBlockSize);
    opened = true;

    canReplacing = (record->flags & effFlagsCanReplacing) != 0;
    canDoubleReplacing = (record->flags & effFlagsCanDoubleReplacing) != 0 && record->processDoubleReplacing;
    programChunks = (record->flags & effFlagsProgramChunks) != 0;
    uniqueId = record->uniqueID;

    if (send(record, effIdentify) == kEffectIdentifyNvEf) {
        send(record, effSetProgram, 0, 0);
        send(record, effMainsChanged, 0, 1);
    }

    numInputs = record->numInputs;
    numOutputs = record->numOutputs;
    bufferCount = numInputs > numOutputs ? numInputs : numOutputs;
    if (bufferCount < 2) bufferCount = 2;
    scratchBuffers = new (std::nothrow) float*[bufferCount]();
    channelPointers = new (std::nothrow) float*[bufferCount]();
    doublePointers = new (std::nothrow) double*[bufferCount]();

    delete[] programNames;
    numPrograms = record->numPrograms > 0 ? record->numPrograms : 0;
    programNames = numPrograms ? new (std::nothrow) char[numPrograms][programNameCacheBytes]() : nullptr;
    if (!programNames) numPrograms = 0;
    for (int32_t i = 0; i < numPrograms; ++i) {
        send(record, effSetProgram, i, i);
        // Into a buffer the plug-in cannot overrun; the cache keeps what fits.
        char name[pluginTextBytes] = {};
        send(record, effGetProgramName, i, i, name);
        cacheProgramName(i, name);
    }
    send(record, effSetProgram, 0, 0);

    buildDisplayName(pluginPath, displayName, sizeof displayName);

    effect = record;
    setFormat(loadSampleRate, loadBlockSize);
    dispatch(effMainsChanged, 0, 0);
    closingEffect = record;
}

void VstHost::setFormat(int32_t sampleRate, int32_t newBlockSize) {
    if (newBlockSize < 0) newBlockSize = 0;
    dispatch(effMainsChanged, 0, 0);
    if (effect) {
        dispatch(effSetSampleRate, 0, sampleRate, nullptr, static_cast<float>(sampleRate));
        dispatch(effSetBlockSize, 0, newBlockSize);
    }
    if (scratchBuffers && channelPointers) {
        for (int32_t i = 0; i < bufferCount; ++i) {
            delete[] scratchBuffers[i];
            // Room for doubles, so that the double-precision call can use them too.
            scratchBuffers[i] = new (std::nothrow) float[2 * static_cast<size_t>(newBlockSize)]();
            channelPointers[i] = scratchBuffers[i];
        }
    }
    timeInfo.sampleRate = static_cast<double>(sampleRate);
    blockSize = newBlockSize;
    setProgram(getProgram());
    dispatch(effMainsChanged, 0, 1);
}

void VstHost::beginProcessing(int32_t frames, VstEvents* events) {
    processing.store(true);
    // The block size is the longest block the plug-in is to be given: a
    // longer block needs it switched off and told the new size, which
    // starts it afresh and ends every note it plays, so a shorter block is
    // simply processed at its length.
    if (frames > blockSize) setFormat(static_cast<int32_t>(timeInfo.sampleRate), frames);
    if (effect && events && events->numEvents != 0) dispatch(effProcessEvents, 0, 0, events);
}

void VstHost::endProcessing() {
    processing.store(false);
    releaseDeferredModule();
}

void VstHost::processBlock(float** inputs, float** outputs, int32_t sampleFrames, VstEvents* events) {
    if (sampleFrames <= 0 || !inputs || !outputs) return;  // nothing to process
    runPlugin(inputs, outputs, 2, 2, false, sampleFrames, events);
}

void VstHost::processChannels(float** channels, int32_t count, int32_t sampleFrames, VstEvents* events) {
    if (sampleFrames <= 0 || !channels || count < 2) return;
    const int32_t copied = count < numOutputs ? count : numOutputs;
    runPlugin(channels, channels, count, copied, true, sampleFrames, events);
}

void VstHost::runPlugin(float** inputs, float** outputs, int32_t given, int32_t copied, bool silenceOwn,
                        int32_t frames, VstEvents* events) {
    beginProcessing(frames, events);
    // Taken after the events: a fault there leaves no plug-in to run.
    AEffect* const plugin = effect;
    if (plugin && scratchBuffers && channelPointers) {
        const size_t bytes = sizeof(float) * static_cast<size_t>(frames);
        // The caller's channels, then the host's own.
        for (int32_t i = 0; i < bufferCount; ++i) {
            channelPointers[i] = i < given ? inputs[i] : scratchBuffers[i];
            if (i >= given && silenceOwn && scratchBuffers[i]) std::memset(scratchBuffers[i], 0, bytes);
        }
        if (canReplacing) {
            // In place: the result lands in the caller's input buffers.
            if (plugin->processReplacing)
                callProcess(plugin->processReplacing, plugin, channelPointers, channelPointers, frames);
        } else if (plugin->process && scratchBuffers[0] && scratchBuffers[1]) {
            // The plug-in adds into its outputs, so they start from silence.
            for (int32_t i = 0; i < copied && i < bufferCount; ++i)
                if ((i == 0 || i < numOutputs) && scratchBuffers[i]) std::memset(scratchBuffers[i], 0, bytes);
            // After a fault the outputs are left alone. An unload from
            // inside the call has released the buffers.
            if (callProcess(plugin->process, plugin, channelPointers, scratchBuffers, frames) && scratchBuffers)
                for (int32_t i = 0; i < copied && i < bufferCount; ++i)
                    if (scratchBuffers[i]) std::memcpy(outputs[i], scratchBuffers[i], bytes);
        }
    }
    endProcessing();
}

void VstHost::processDoubleChannels(double** channels, int32_t count, int32_t sampleFrames, VstEvents* events) {
    if (sampleFrames <= 0 || !channels || count < 2) return;
    beginProcessing(sampleFrames, events);
    AEffect* const plugin = effect;
    if (plugin && canDoubleReplacing && plugin->processDoubleReplacing && scratchBuffers && doublePointers) {
        bool ready = true;
        for (int32_t i = 0; i < bufferCount; ++i) {
            if (i < count) {
                doublePointers[i] = channels[i];
                continue;
            }
            // The host's own channels, silent; sized for doubles.
            doublePointers[i] = reinterpret_cast<double*>(scratchBuffers[i]);
            if (doublePointers[i])
                std::memset(doublePointers[i], 0, sizeof(double) * static_cast<size_t>(sampleFrames));
            else
                ready = false;
        }
        if (ready) callProcessDouble(plugin, doublePointers, sampleFrames);
    }
    endProcessing();
}

void VstHost::resume() { dispatch(effMainsChanged, 0, 1); }

void VstHost::suspend() { dispatch(effMainsChanged, 0, 0); }

void VstHost::unload() {
    if (editorOpen) closeEditor();
    // A crashed plug-in has no effect any more: it gets no effClose, and its
    // library is never released.
    if (effect) {
        effect = nullptr;
        if (module || bridged) {
            bool closed = true;
            if (closingEffect && closingEffect->dispatcher) {
                closeEditor();
                sendGuarded(closingEffect, effClose);
                closed = !crashed.load();
            }
            // The record lives in the library that is about to go.
            closingEffect = nullptr;
            if (closed && module) {
                moduleToRelease.store(module);
                module = nullptr;
                if (!processing.load()) releaseDeferredModule();
            }
        }
    }
    // A bridge goes even after a fault: ending its process cannot pull code
    // from under a thread of ours, as releasing a library could.
    if (bridged) releaseBridge();
    releaseBuffers();
}

void VstHost::releaseBridge() {
    closingEffect = nullptr;
    bridgeToRelease.store(bridged);
    bridged = nullptr;
    if (!processing.load()) releaseDeferredModule();
}

void VstHost::releaseDeferredModule() {
    // Looked at first, so that the streaming path pays for the exchange (a
    // locked instruction) only when there is a library to release.
    if (moduleToRelease.load())
        if (HMODULE library = moduleToRelease.exchange(nullptr)) FreeLibrary(library);
    if (bridgeToRelease.load()) delete bridgeToRelease.exchange(nullptr);
}

void VstHost::releaseBuffers() {
    if (scratchBuffers) {
        for (int32_t i = 0; i < bufferCount; ++i) delete[] scratchBuffers[i];
    }
    delete[] scratchBuffers;
    delete[] channelPointers;
    delete[] doublePointers;
    scratchBuffers = nullptr;
    channelPointers = nullptr;
    doublePointers = nullptr;
}

void VstHost::requestProgramChange(int32_t program) {
    pendingProgram.store(program);
    programChangePending.store(true);
}

void VstHost::onIdleTick() {
    if (programChangePending.exchange(false)) setProgram(pendingProgram.load());
    idleEditor();
    // Last: while the box is up its message loop runs the host's other work,
    // which may destroy this host (the user closes the project), so nothing
    // here touches it once the box is answered. The flag is cleared first:
    // that loop runs this timer again.
    if (crashReportDue.exchange(false)) showCrashMessage();
}

void VstHost::reserved() {}

}  // namespace ambrelink
