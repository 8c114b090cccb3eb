#include "plugin_check.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "adapter_library.h"
#include "vsthost/library_width.h"
#include "vsthost/vst2_abi.h"

namespace ambrelink_host {
namespace {

// Must stay one word of at most 31 characters, because the parent reads it back with %31s.
constexpr char probeMarker[] = "ambrelink-probe";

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
#ifdef _WIN32
    // A plug-in of the other width cannot load here: the adapter runs it in
    // the bridge program of its width, and says what fails there.
    const ambrelink::LibraryWidth width = ambrelink::readLibraryWidth(path.c_str());
    if ((width == ambrelink::LibraryWidth::Bits32 || width == ambrelink::LibraryWidth::Bits64) &&
        width != ambrelink::thisProcessWidth)
        return true;
#endif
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

int runProbeCommand(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return 1;
    VstPluginEntryProc entry = nullptr;
    for (const char* name : {"main", "Main", "VSTPluginMain"})
        if (!entry) entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(module, name));
    AEffect* effect = entry ? entry(probeCallback) : nullptr;
    // A missing entry point leaves effect null, and the null test comes first so that nothing is
    // read through it.
    const bool valid = effect && effect->magic == kEffectMagic && effect->dispatcher;
    if (valid) {
        // Said before the plug-in is closed, in case closing is what fails.
        std::printf("%s %d %d %d\n", probeMarker, (effect->flags & effFlagsIsSynth) ? 1 : 0, effect->numInputs,
                    effect->numOutputs);
        // Output to a pipe is buffered, so without the flush a crash during closing would lose the
        // line.
        std::fflush(stdout);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    FreeLibrary(module);
    return valid ? 0 : 1;
}

bool probePlugin(const std::string& path, PluginTraits& traits) {
    char self[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // A path that does not fit is cut and reported with the full buffer size, so equality also
    // means failure.
    if (length == 0 || length >= sizeof self) return false;
#ifdef _WIN32
    // cmd.exe takes the outer quotes off a line that begins with one.
    const std::string command = "\"\"" + std::string(self) + "\" probe-plugin \"" + path + "\" 2>NUL\"";
    FILE* child = _popen(command.c_str(), "r");
#else
    const auto quoted = [](const std::string& text) {
        std::string out = "'";
        // A single quote cannot stand inside single quotes: the string is closed, an escaped quote
        // added and the string reopened, so it's becomes 'it'\''s'.
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string command = quoted(self) + " probe-plugin " + quoted(path) + " 2>/dev/null";
    FILE* child = popen(command.c_str(), "r");
#endif
    if (!child) return false;
    // Plug-ins may print lines of their own; the answer is the marked one.
    bool answered = false;
    char line[512];
    // Reads on to the end of the child's output even after an answer; a later marked line would
    // replace the earlier one.
    while (std::fgets(line, sizeof line, child)) {
        int instrument = 0, inputs = 0, outputs = 0;
        char marker[32] = {};
        if (std::sscanf(line, "%31s %d %d %d", marker, &instrument, &inputs, &outputs) == 4 &&
            std::strcmp(marker, probeMarker) == 0) {
            traits.instrument = instrument != 0;
            traits.inputs = inputs;
            traits.outputs = outputs;
            answered = true;
        }
    }
#ifdef _WIN32
    _pclose(child);
#else
    pclose(child);
#endif
    // The child's exit status is not consulted, so a plug-in that crashes while closing, after its
    // line was printed, still counts as answered.
    return answered;
}

}  // namespace ambrelink_host
