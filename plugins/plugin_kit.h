// A small base for our well-behaved test plug-ins: it fills the AEffect
// record, routes the record's function pointers to virtual members and
// deletes the plug-in on effClose.
#pragma once

#include <cstdio>
#include <cstring>

#include "plugin_exports.h"

namespace plugin_kit {

class Plugin {
public:
    Plugin(audioMasterCallback hostCallback, int32_t uniqueId, int32_t programs, int32_t params, int32_t flags)
        : host(hostCallback) {
        effect.magic = kEffectMagic;
        effect.dispatcher = &dispatchThunk;
        effect.process = &processThunk;
        effect.processReplacing = &processReplacingThunk;
        effect.processDoubleReplacing = &processDoubleReplacingThunk;
        effect.setParameter = &setParameterThunk;
        effect.getParameter = &getParameterThunk;
        effect.numPrograms = programs;
        effect.numParams = params;
        effect.numInputs = 2;
        effect.numOutputs = 2;
        effect.flags = flags;
        effect.uniqueID = uniqueId;
        effect.version = 1;
        effect.ioRatio = 1.0f;
        effect.object = this;
    }
    virtual ~Plugin() = default;

    AEffect* record() { return &effect; }

protected:
    // Requests not handled here answer 0.
    virtual intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) { return 0; }
    virtual void processAccumulating(float** inputs, float** outputs, int32_t frames) {}
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) {}
    // Called by hosts only when the flags say effFlagsCanDoubleReplacing.
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {}
    virtual void setParameter(int32_t index, float value) {}
    virtual float getParameter(int32_t index) { return 0.0f; }

    // Copies at most capacity - 1 characters and always terminates.
    static void copyText(void* destination, const char* text, size_t capacity) {
        if (capacity == 0) return;
        char* out = static_cast<char*>(destination);
        size_t length = std::strlen(text);
        if (length >= capacity) length = capacity - 1;
        std::memcpy(out, text, length);
        out[length] = '\0';
    }

    AEffect effect{};
    audioMasterCallback host;

private:
    static Plugin* self(AEffect* e) { return static_cast<Plugin*>(e->object); }
    static intptr_t VSTCALLBACK dispatchThunk(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                              float opt) {
        Plugin* plugin = self(e);
        intptr_t answer = plugin->onRequest(opcode, index, value, ptr, opt);
        if (opcode == effClose) delete plugin;
        return answer;
    }
    static void VSTCALLBACK processThunk(AEffect* e, float** in, float** out, int32_t frames) {
        self(e)->processAccumulating(in, out, frames);
    }
    static void VSTCALLBACK processReplacingThunk(AEffect* e, float** in, float** out, int32_t frames) {
        self(e)->processReplacing(in, out, frames);
    }
    static void VSTCALLBACK processDoubleReplacingThunk(AEffect* e, double** in, double** out, int32_t frames) {
        self(e)->processDoubleReplacing(in, out, frames);
    }
    static void VSTCALLBACK setParameterThunk(AEffect* e, int32_t index, float value) {
        self(e)->setParameter(index, value);
    }
    static float VSTCALLBACK getParameterThunk(AEffect* e, int32_t index) { return self(e)->getParameter(index); }
};

}  // namespace plugin_kit
