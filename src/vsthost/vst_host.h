// The host side of one VST 2 plug-in instance: the only way the rest of the
// library reaches a plug-in. With no plug-in loaded every operation is a
// no-op with a neutral answer; nothing here reports failure to its caller.
//
// Every call into the plug-in's code runs under the fault guard. A plug-in
// that faults after it was loaded is marked crashed: from then on it gets no
// request at all (not even effClose), its library stays loaded, every
// operation answers as if no plug-in were loaded, and the user is told once,
// from the idle timer's thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vsthost/bridged_plugin.h"
#include "vsthost/host_owner.h"
#include "vsthost/parameter_editor.h"
#include "vsthost/vst2_abi.h"

namespace ambrelink {

// Bytes of every buffer a plug-in writes a text into (a name, a label, a
// value). The VST 2 interface allows far shorter texts, but plug-ins write
// past its limits, and hosts give them this much room for that reason.
inline constexpr size_t pluginTextBytes = 256;
// Bytes of each entry of the program-name cache: 63 characters and the end.
inline constexpr size_t programNameCacheBytes = 64;

namespace fx_file {
struct PlugInView;
struct Preset;
}  // namespace fx_file

class EditorFrame;

class VstHost {
public:
    explicit VstHost(VstHostOwner& owner);
    virtual ~VstHost();

    VstHost(const VstHost&) = delete;
    VstHost& operator=(const VstHost&) = delete;

    // Lifecycle.
    virtual void load(const char* libraryPath);
    virtual void unload();
    virtual void openEditor(HWND parent);
    virtual void closeEditor();
    virtual void setFormat(int32_t sampleRate, int32_t newBlockSize);
    virtual void processBlock(float** inputs, float** outputs, int32_t sampleFrames, VstEvents* events);
    // The plug-in over `count` channels of the caller's, in place: channel k
    // is the plug-in's input k and its output k. The plug-in's channels
    // beyond them are the host's own: their inputs are silent in every
    // block and what it writes there is dropped; caller's channels beyond
    // the plug-in's outputs keep what they held (an accumulating plug-in's
    // result is copied back into its outputs only). Otherwise as
    // processBlock.
    virtual void processChannels(float** channels, int32_t count, int32_t sampleFrames, VstEvents* events);
    // The same in double precision, through the plug-in's
    // processDoubleReplacing; does nothing unless processesDoubles().
    virtual void processDoubleChannels(double** channels, int32_t count, int32_t sampleFrames, VstEvents* events);
    virtual void idleEditor();
    virtual void resume();
    virtual void suspend();

    // Parameters, programs and chunks.
    virtual void afterParameterEdit(int32_t index, float value);
    virtual int32_t getNumPrograms();
    virtual void setProgram(int32_t index);
    virtual int32_t getProgram();
    virtual void getProgramName(int32_t index, char* text);
    virtual void setProgramName(int32_t index, const char* name);
    virtual void setChunk(bool presetOnly, int32_t size, void* data);
    virtual int32_t getChunk(bool presetOnly, void** data);
    virtual int32_t getNumParams();
    virtual float getParameter(int32_t index);
    virtual void getParamName(int32_t index, char* text);
    virtual void getParamDisplay(int32_t index, char* text);
    virtual void getParamLabel(int32_t index, char* text);
    virtual void setParameter(int32_t index, float value);
    // Sets a run of parameters as setParameter does one, all in one guarded
    // call into the plug-in (the automation step's changes due in a buffer,
    // on the streaming thread): indices the plug-in does not have are
    // passed over, and a fault ends the run.
    struct ParameterChange {
        int32_t index;
        float value;
    };
    virtual void setParameters(const ParameterChange* changes, size_t count);

    // Preset and bank files on a stream the caller opened ("rb" to load,
    // "wb" to save) and closes (vst_host_presets.cpp). A file that is
    // refused shows its message and changes nothing; a null stream does
    // nothing.
    virtual void loadPreset(std::FILE* file);
    virtual void loadBank(std::FILE* file);
    virtual void savePreset(std::FILE* file);
    virtual void saveBank(std::FILE* file);
    virtual void reserved();

    // A program change asked for on the streaming thread, applied by the
    // idle timer on the thread that made the host.
    void requestProgramChange(int32_t program);

    // Read-only views for the filter, the page and the tests.
    bool isLoaded() const { return effect != nullptr; }
    // The plug-in faulted after it was loaded and has been switched off.
    bool hasCrashed() const { return crashed.load(std::memory_order_relaxed); }
    const AEffect* plugin() const { return effect; }
    int32_t currentBlockSize() const { return blockSize; }
    double currentSampleRate() const { return timeInfo.sampleRate; }
    bool exchangesChunks() const { return programChunks; }
    // The plug-in's channel counts as it gave them at load (0 without one).
    int32_t inputCount() const { return effect ? numInputs : 0; }
    int32_t outputCount() const { return effect ? numOutputs : 0; }
    // The plug-in offers processing in double precision.
    bool processesDoubles() const { return effect && canDoubleReplacing; }
    int32_t pluginUniqueId() const { return uniqueId; }
    const char* pluginDisplayName() const { return displayName; }
    bool isEditorOpen() const { return editorOpen; }
    // The frame window of the open editor, which the page places; null
    // while no editor is open.
    HWND editorFrameWindow() const;
    // The window the plug-in's own editor was opened in; null otherwise.
    HWND pluginEditorParent() const { return editorParent; }
    // The generic editor while it is shown; null otherwise.
    ParameterEditor* shownGenericEditor() const { return genericEditor.load(); }
    int32_t externalMidiMode() const { return extMidiMode; }
    UINT_PTR idleTimer() const { return idleTimerId; }
    VstHostOwner& hostOwner() const { return owner; }
    VstTimeInfo* timeRecord() { return &timeInfo; }

    // Called by the idle timer procedure for each registered host whose timer fired.
    void onIdleTick();

    // The bridge of a plug-in that runs in a process of its own says that
    // the plug-in faulted there, or that the process ended or stopped
    // answering: handled as a fault inside a call. Any thread.
    void bridgedPluginFaulted() { pluginFaulted(); }
    // The plug-in runs in a bridge process (for the tests).
    bool isBridged() const { return bridged != nullptr; }

private:
    friend intptr_t VSTCALLBACK hostCallback(AEffect*, int32_t, int32_t, intptr_t, void*, float);

    // Sends a request to the active plug-in under the fault guard; 0 when
    // none is loaded or the request faulted (vst_host_calls.cpp).
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // The same for a given record (the one being loaded, or closingEffect).
    intptr_t sendGuarded(AEffect* plugin, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                         float opt = 0.0f);
    // The plug-in's processing and parameter functions under the guard;
    // false (and 0.0 for a value) when the call faulted.
    bool callProcess(AEffectProcessProc function, AEffect* plugin, float** inputs, float** outputs, int32_t frames);
    bool callProcessDouble(AEffect* plugin, double** channels, int32_t frames);
    // processBlock and processChannels: the plug-in over the caller's first
    // `given` channels and the host's own after them (silent first when
    // `silenceOwn`); an accumulating plug-in's first `copied` outputs are
    // copied into the caller's `outputs`.
    void runPlugin(float** inputs, float** outputs, int32_t given, int32_t copied, bool silenceOwn, int32_t frames,
                   VstEvents* events);
    // Steps both processing calls start and end with.
    void beginProcessing(int32_t frames, VstEvents* events);
    void endProcessing();
    float callGetParameter(AEffect* plugin, int32_t index);
    void callSetParameter(AEffect* plugin, int32_t index, float value);
    void callSetParameters(AEffect* plugin, const ParameterChange* changes, size_t count);
    // After a fault inside a guarded call: the plug-in is switched off for
    // good; the user hears of it at the next idle tick.
    void pluginFaulted();
    void showCrashMessage();
    // Passes a parameter change to the generic editor, if one is shown. Any
    // thread may call it; closeEditor waits for running calls before it
    // deletes the editor.
    void notifyGenericEditor(int32_t index, float value);
    // Takes the generic editor away from notifyGenericEditor and deletes it
    // once no other thread is inside a call to it.
    void retireGenericEditor();
    void releaseBuffers();
    // The program-name cache (vst_host_programs.cpp): one name as the
    // plug-in wrote it, cut to the cache's length; and the names read again
    // after a chunk, which may rename programs: the current one's, or all.
    void cacheProgramName(int32_t index, const char* text);
    void refreshProgramNames(bool currentOnly);
    // Preset and bank files: the plug-in as the files see it, one parsed
    // preset applied to the current program, and one preset of the current
    // program appended to a file's image.
    fx_file::PlugInView fileView();
    void applyPreset(const fx_file::Preset& preset);
    void appendPreset(std::vector<uint8_t>& out);
    // The steps of load: unloading what was there and loading the library,
    // then everything that calls into it (under the fault guard), then
    // releasing a library that proved no plug-in.
    void openLibrary(const char* libraryPath);
    void startPlugin();
    void refuseLibrary(const char* text, const char* caption);
    // Whether the plug-in at this path runs in a bridge, and its width.
    bool wantsBridge(const char* libraryPath, bool& sixtyFourBit) const;
    // Lets a bridge go now, or when the running processBlock ends.
    void releaseBridge();
    void releaseRefusedLibrary();
    static void runLoadSteps(void* request);
    static void runStartSteps(void* request);
    // Releases a library waiting in moduleToRelease; unload and the end of
    // processBlock race for it, and exactly one of them releases it.
    void releaseDeferredModule();

    bool opened = false;
    char pluginPath[260] = {};
    char displayName[260] = {};
    bool editorOpen = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numPrograms = 0;
    char (*programNames)[programNameCacheBytes] = nullptr;
    std::atomic<ParameterEditor*> genericEditor{nullptr};
    std::atomic<int32_t> genericEditorCalls{0};
    ParameterEditor* retiredGenericEditor = nullptr;
    EditorFrame* editorFrame = nullptr;
    VstHostOwner& owner;
    int32_t extMidiMode = 0;
    std::atomic<bool> programChangePending{false};
    std::atomic<int32_t> pendingProgram{0};
    UINT_PTR idleTimerId = 0;
    bool canReplacing = false;
    bool canDoubleReplacing = false;
    bool programChunks = false;
    int32_t uniqueId = 0;
    HMODULE module = nullptr;
    HMODULE refusedModule = nullptr;  // to release once load leaves the guard
    std::atomic<HMODULE> moduleToRelease{nullptr};
    // The bridge of a plug-in in a process of its own, instead of `module`;
    // its record stands in for the plug-in's as `effect`.
    BridgedPlugin* bridged = nullptr;
    BridgedPlugin* refusedBridge = nullptr;
    std::atomic<BridgedPlugin*> bridgeToRelease{nullptr};
    // Read afresh by every operation (another thread may clear it after a
    // fault): each takes one copy and works with that.
    AEffect* volatile effect = nullptr;
    AEffect* closingEffect = nullptr;
    std::atomic<bool> crashed{false};
    std::atomic<bool> crashReportDue{false};
    // Set while load runs: a fault then is a fault during load, which load
    // reports itself with the serious-error dialog.
    std::atomic<bool> loading{false};
    bool faultedWhileLoading = false;
    std::atomic<bool> processing{false};
    float** scratchBuffers = nullptr;  // each blockSize doubles' worth
    float** channelPointers = nullptr;
    // The pointer list of the double-precision call; the scratch buffers
    // are sized for doubles and serve both.
    double** doublePointers = nullptr;
    HWND editorParent = nullptr;
    int32_t bufferCount = 0;
    int32_t blockSize = 0;
    VstTimeInfo timeInfo = {};
};

}  // namespace ambrelink
