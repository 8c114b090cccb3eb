#include "bare_host.h"

#include "plain_loops.h"
#include "vsthost/vst2_abi.h"

#include <windows.h>

namespace bench {
namespace {

// What a plug-in may ask its host while it runs: the version and the time
// record; every other request gets 0.
VstTimeInfo bareTimeInfo() {
    VstTimeInfo info{};
    info.sampleRate = 44100.0;
    info.tempo = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    return info;
}

VstTimeInfo timeInfo = bareTimeInfo();

intptr_t VSTCALLBACK bareCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetTime:
        return reinterpret_cast<intptr_t>(&timeInfo);
    default:
        return 0;
    }
}

intptr_t send(AEffect* effect, int32_t opcode, intptr_t value = 0, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
}

}  // namespace

BareHost::BareHost(const std::string& path, int32_t frames)
    : frames(frames), left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {
    channels[0] = left.data();
    channels[1] = right.data();
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        why = "the library does not load";
        return;
    }
    library = module;
    VstPluginEntryProc entry = nullptr;
    for (const char* name : {"VSTPluginMain", "main", "Main"})
        if (!entry) entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(module, name));
    AEffect* record = entry ? entry(bareCallback) : nullptr;
    if (!record || record->magic != kEffectMagic || !record->dispatcher) {
        why = "not a VST 2 plug-in";
        return;
    }
    if (!(record->flags & effFlagsCanReplacing) || !record->processReplacing) {
        why = "cannot process in place (no processReplacing)";
        return;
    }
    send(record, effOpen);
    send(record, effSetSampleRate, 0, 44100.0f);
    send(record, effSetBlockSize, frames);
    send(record, effMainsChanged, 1);
    effect = record;
    opened = true;
}

BareHost::BareHost(AEffect* openInstance, int32_t frames, float* left, float* right) : frames(frames) {
    channels[0] = left;
    channels[1] = right;
    if (!openInstance || !openInstance->processReplacing || !openInstance->setParameter) {
        why = "the instance cannot process in place";
        return;
    }
    effect = openInstance;
}

BareHost::~BareHost() {
    if (effect && opened) {
        send(effect, effMainsChanged, 0);
        send(effect, effClose);
    }
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

void BareHost::process(float* interleaved) {
    plainSplitFloatStereo(interleaved, channels[0], channels[1], frames);
    effect->processReplacing(effect, channels, channels, frames);
    plainMergeFloatStereo(interleaved, channels[0], channels[1], frames);
}

void BareHost::setParameters(const Change* changes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) effect->setParameter(effect, changes[i].index, changes[i].value);
}

}  // namespace bench
