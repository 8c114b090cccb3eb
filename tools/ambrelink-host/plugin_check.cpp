#include "plugin_check.h"

#include <windows.h>

#include "adapter_library.h"
#include "vsthost/vst2_abi.h"

namespace ambrelink_host {
namespace {

// The probe's host answers only the version question.
intptr_t VSTCALLBACK probeCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

bool checkPluginLibrary(const std::string& path, std::string& error) {
    if (!fileExists(path)) {
        error = "plug-in not found: " + path;
        return false;
    }
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error = "cannot load " + path + " as a library (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    bool hasEntry = false;
    for (const char* name : {"main", "Main", "VSTPluginMain"})
        if (GetProcAddress(module, name)) hasEntry = true;
    FreeLibrary(module);
    if (!hasEntry) {
        error = path + " is not a VST 2 plug-in: it exports no entry point (main, Main or VSTPluginMain)";
        return false;
    }
    return true;
}

}  // namespace ambrelink_host

namespace ambrelink_host {

bool probePlugin(const std::string& path, PluginTraits& traits) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    VstPluginEntryProc entry = nullptr;
    for (const char* name : {"main", "Main", "VSTPluginMain"})
        if (!entry) entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(module, name));
    AEffect* effect = entry ? entry(probeCallback) : nullptr;
    const bool valid = effect && effect->magic == kEffectMagic && effect->dispatcher;
    if (valid) {
        traits.instrument = (effect->flags & effFlagsIsSynth) != 0;
        traits.inputs = effect->numInputs;
        traits.outputs = effect->numOutputs;
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    FreeLibrary(module);
    return valid;
}

}  // namespace ambrelink_host
