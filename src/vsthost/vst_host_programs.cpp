// VstHost: parameters, programs and opaque state chunks, with the host's
// program-name cache and the upkeep of the owner's "changed" flag, its page
// panel and the generic editor.
#include <cstring>

#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

bool isBelow(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

void VstHost::afterParameterEdit(int32_t, float) {}

int32_t VstHost::getNumPrograms() { return effect ? numPrograms : 0; }

void VstHost::setProgram(int32_t index) {
    AEffect* const plugin = effect;
    if (plugin && isBelow(index, plugin->numPrograms)) dispatch(effSetProgram, index, index);
    owner.repaintPagePanel();
    if (genericEditor.load()) {
        const int32_t count = getNumParams();
        for (int32_t i = 0; i < count; ++i) notifyGenericEditor(i, getParameter(i));
    }
}

int32_t VstHost::getProgram() { return static_cast<int32_t>(dispatch(effGetProgram)); }

void VstHost::getProgramName(int32_t index, char* text) {
    if (!text) return;
    if (programNames && isBelow(index, numPrograms))
        std::memcpy(text, programNames[index], programNameCacheBytes);
    else
        text[0] = '\0';
}

void VstHost::setProgramName(int32_t index, const char* name) {
    if (!name) name = "";
    if (programNames && isBelow(index, numPrograms)) {
        std::strncpy(programNames[index], name, programNameCacheBytes - 1);
        programNames[index][programNameCacheBytes - 1] = '\0';
    }
    // The plug-in gets the whole text; it renames its current program.
    dispatch(effSetProgramName, index, index, const_cast<char*>(name));
    owner.markStateChanged();
}

void VstHost::setChunk(bool presetOnly, int32_t size, void* data) {
    if (!effect) return;
    dispatch(effSetChunk, presetOnly ? 1 : 0, size, data);
    // A chunk carries program names: a preset's the current program's, a
    // bank's every program's.
    refreshProgramNames(presetOnly);
}

void VstHost::cacheProgramName(int32_t index, const char* text) {
    if (!programNames || !isBelow(index, numPrograms)) return;
    const size_t length = strnlen(text, programNameCacheBytes - 1);
    std::memcpy(programNames[index], text, length);
    std::memset(programNames[index] + length, 0, programNameCacheBytes - length);
}

void VstHost::refreshProgramNames(bool currentOnly) {
    if (!effect || !programNames) return;
    const int32_t current = getProgram();
    auto readName = [this](int32_t index) {
        char name[pluginTextBytes] = {};
        dispatch(effGetProgramName, index, index, name);
        name[pluginTextBytes - 1] = '\0';
        cacheProgramName(index, name);
    };
    if (currentOnly) {
        readName(current);
    } else {
        // A program's name is read while it is the current one, as load
        // reads them; the current program is chosen again afterwards.
        for (int32_t i = 0; i < numPrograms; ++i) {
            dispatch(effSetProgram, i, i);
            readName(i);
        }
        dispatch(effSetProgram, current, current);
    }
    owner.repaintPagePanel();
}

int32_t VstHost::getChunk(bool presetOnly, void** data) {
    return static_cast<int32_t>(dispatch(effGetChunk, presetOnly ? 1 : 0, 0, data));
}

int32_t VstHost::getNumParams() {
    AEffect* const plugin = effect;
    return plugin ? plugin->numParams : 0;
}

float VstHost::getParameter(int32_t index) {
    AEffect* const plugin = effect;
    if (!plugin || !plugin->getParameter || !isBelow(index, plugin->numParams)) return 0.0f;
    return callGetParameter(plugin, index);
}

void VstHost::getParamName(int32_t index, char* text) {
    AEffect* const plugin = effect;
    if (plugin && isBelow(index, plugin->numParams)) dispatch(effGetParamName, index, 0, text);
}

void VstHost::getParamDisplay(int32_t index, char* text) {
    AEffect* const plugin = effect;
    if (plugin && isBelow(index, plugin->numParams)) dispatch(effGetParamDisplay, index, 0, text);
}

void VstHost::getParamLabel(int32_t index, char* text) {
    AEffect* const plugin = effect;
    if (plugin && isBelow(index, plugin->numParams)) dispatch(effGetParamLabel, index, 0, text);
}

void VstHost::setParameter(int32_t index, float value) {
    AEffect* const plugin = effect;
    if (plugin && isBelow(index, plugin->numParams)) {
        if (plugin->setParameter) callSetParameter(plugin, index, value);
        notifyGenericEditor(index, value);
    }
    owner.markStateChanged();
}

void VstHost::setParameters(const ParameterChange* changes, size_t count) {
    if (count == 0) return;
    AEffect* const plugin = effect;
    if (plugin) {
        if (plugin->setParameter) callSetParameters(plugin, changes, count);
        // The generic editor follows each change, as with setParameter.
        if (genericEditor.load())
            for (size_t i = 0; i < count; ++i)
                if (isBelow(changes[i].index, plugin->numParams)) notifyGenericEditor(changes[i].index, changes[i].value);
    }
    owner.markStateChanged();
}

}  // namespace ambrelink
