// VstHost: every call into the plug-in's code, each under the fault guard,
// and what follows a fault. The guard is entered once per call, so a fault
// anywhere in the plug-in (a request, its processing, a parameter) lands
// here on whatever thread made the call, and the calling operation goes on
// as if no plug-in were loaded.
#include <cstdio>

#include "vsthost/fault_guard.h"
#include "vsthost/vst_host.h"

namespace ambrelink {

intptr_t VstHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AEffect* const plugin = effect;
    if (!plugin) return 0;
    return sendGuarded(plugin, opcode, index, value, ptr, opt);
}

intptr_t VstHost::sendGuarded(AEffect* plugin, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (crashed.load(std::memory_order_relaxed)) return 0;
    intptr_t answer = 0;
    auto call = [&] { answer = plugin->dispatcher(plugin, opcode, index, value, ptr, opt); };
    if (runUnderFaultGuard(call)) return answer;
    pluginFaulted();
    return 0;
}

bool VstHost::callProcess(AEffectProcessProc function, AEffect* plugin, float** inputs, float** outputs,
                          int32_t frames) {
    if (crashed.load(std::memory_order_relaxed)) return false;
    auto call = [&] { function(plugin, inputs, outputs, frames); };
    if (runStreamingCallUnderFaultGuard(call)) return true;
    pluginFaulted();
    return false;
}

bool VstHost::callProcessDouble(AEffect* plugin, double** channels, int32_t frames) {
    if (crashed.load(std::memory_order_relaxed)) return false;
    auto call = [&] { plugin->processDoubleReplacing(plugin, channels, channels, frames); };
    if (runStreamingCallUnderFaultGuard(call)) return true;
    pluginFaulted();
    return false;
}

float VstHost::callGetParameter(AEffect* plugin, int32_t index) {
    if (crashed.load(std::memory_order_relaxed)) return 0.0f;
    float value = 0.0f;
    auto call = [&] { value = plugin->getParameter(plugin, index); };
    if (runUnderFaultGuard(call)) return value;
    pluginFaulted();
    return 0.0f;
}

void VstHost::callSetParameter(AEffect* plugin, int32_t index, float value) {
    if (crashed.load(std::memory_order_relaxed)) return;
    auto call = [&] { plugin->setParameter(plugin, index, value); };
    if (!runUnderFaultGuard(call)) pluginFaulted();
}

void VstHost::callSetParameters(AEffect* plugin, const ParameterChange* changes, size_t count) {
    if (crashed.load(std::memory_order_relaxed)) return;
    const int32_t parameters = plugin->numParams;
    auto call = [&] {
        for (size_t i = 0; i < count; ++i)
            if (changes[i].index >= 0 && changes[i].index < parameters)
                plugin->setParameter(plugin, changes[i].index, changes[i].value);
    };
    if (!runStreamingCallUnderFaultGuard(call)) pluginFaulted();
}

void VstHost::pluginFaulted() {
    // From here on every operation sees no plug-in. The record and the
    // library stay where they are: the plug-in's code may still be on
    // another thread's stack.
    effect = nullptr;
    if (loading.load(std::memory_order_relaxed)) {
        faultedWhileLoading = true;  // load shows the serious-error dialog
        return;
    }
    if (!crashed.exchange(true)) crashReportDue.store(true);
}

void VstHost::showCrashMessage() {
    const char* name = owner.catalogEntry().FullName;
    if (!name[0]) name = displayName;
    char text[640];
    std::snprintf(text, sizeof text,
                  "The plug-in \"%s\" caused a serious error and has been switched off.\n\n"
                  "Ambrelink will not call it again: an effect now passes its audio through unchanged and an "
                  "instrument is silent. Save your project, then restart the host before you use this plug-in "
                  "again.",
                  name);
    MessageBoxA(nullptr, text, "Ambrelink: Serious error", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

}  // namespace ambrelink
