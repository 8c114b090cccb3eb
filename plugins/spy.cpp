// A plug-in that records what its host does to it: every request with its
// arguments, every processing and parameter call, and every answer the host
// gives to the requests it makes (also those made from inside the entry
// function, before its record exists). Tests configure it and read the log
// through the extra exports declared in spy_exports.h.
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "plugin_kit.h"
#include "spy_exports.h"
#include "spy_shared_state.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct Settings {
    intptr_t identifyAnswer = kEffectIdentifyNvEf;
    bool canReplace = true;
    bool chunks = false;
    int32_t programs = 3;
    int32_t params = 2;
    int32_t inputs = 2;
    int32_t outputs = 2;
    bool longProgramName = false;  // program 1 fills the whole 64-byte buffer
    bool askHostInEntry = true;
    int32_t chunkSize = 12;   // bytes of the chunk it hands out, and its answer (may be negative)
    bool nullChunk = false;   // hand out a null chunk pointer
    bool editor = false;  // declares an editor of its own (a small window on Windows)
    bool noDisplay = false;  // writes nothing for a parameter's value text
    bool longTexts = false;  // program names, parameter names, labels and values of 100 characters
    int paramNames = 0;  // 0 "P<index>", 1 writes nothing, 2 fills 64 bytes without an end
    int32_t processSleep = 0;  // milliseconds each processing call sleeps (a plug-in that hangs)
    int32_t askInProcess = -1;  // a request each processing call makes of the host
    bool automateInSet = false;  // setParameter tells the host, as an editor's knob does
    bool everyChannel = false;  // processing doubles every channel, not only the first two
    bool keepChunk = false;  // effSetChunk keeps the chunk, and effGetChunk hands it back
};

Settings settings;
// Hosts call plug-ins from several threads; the log is kept whole.
std::mutex logLock;
std::string log;
// Backs the pointer that spyLog() returns, so the text stays put while other threads go on adding
// to log. The next spyLog() call overwrites it.
std::string logCopy;
SpyProcessHookProc processHook = nullptr;
void* processHookContext = nullptr;
// Any thread may make the request the hook waits for: the first one that
// does takes the hook.
std::atomic<int32_t> requestHookOpcode{-1};
std::atomic<SpyProcessHookProc> requestHook{nullptr};
void* requestHookContext = nullptr;
// The record of the spy created last, or null once that spy is destroyed. It is not owned here.
AEffect* liveRecord = nullptr;
audioMasterCallback liveHost = nullptr;

void note(const char* format, ...) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (spy_shared::Page* shared = spy_shared::page()) return spy_shared::append(shared, line);
    std::lock_guard<std::mutex> hold(logLock);
    log += line;
    log += '\n';
}

// The line is written after the host returns, so requests the host makes from inside this call
// appear above their answer. No lock is held meanwhile, which lets those nested calls log too.
intptr_t askHost(audioMasterCallback host, AEffect* effect, int32_t opcode, int32_t index, intptr_t value) {
    intptr_t answer = host(effect, opcode, index, value, nullptr, 0.0f);
    note("answer %d %d %lld%s = %lld", opcode, index, static_cast<long long>(value), effect ? "" : " before-record",
           static_cast<long long>(answer));
    return answer;
}

// Runs the hook set by the test, if any; true when it ran.
bool ranProcessHook() {
    SpyProcessHookProc hook = processHook;
    if (!hook) return false;
    // Cleared before the hook runs, so a processing call made from inside the hook processes
    // normally instead of running it again.
    processHook = nullptr;
    hook(processHookContext);
    return true;
}

#ifdef _WIN32
// The spy's editor: a window that fills the one the host gives it and shows
// the spy's name, its current program and a bar per parameter. Its class is
// registered while an editor is open.
class SpyEditor {
public:
    // Keeps a reference to the program number and a pointer to the parameter values, not copies,
    // so each paint shows the current state. Both must outlive the editor.
    SpyEditor(HWND parent, const int32_t& program, const float* values, int32_t count)
        : program(program), values(values), count(count) {
        // The window class is shared by all open editors: the first one registers it and the last
        // one to close removes it.
        if (openEditors++ == 0) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = &SpyEditor::windowProc;
            windowClass.hInstance = moduleOfSpy();
            windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
            windowClass.lpszClassName = className;
            RegisterClassA(&windowClass);
        }
        RECT area = {};
        GetClientRect(parent, &area);
        // The last argument comes back in WM_NCCREATE, where windowProc stores it with the window.
        // The size is the parent's client area at this moment; nothing here follows a later
        // resize.
        window = CreateWindowExA(0, className, "Spy editor", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom,
                                 parent, nullptr, moduleOfSpy(), this);
    }
    ~SpyEditor() {
        // The window goes first, because Windows refuses to unregister a class that still has
        // windows.
        if (window) DestroyWindow(window);
        if (--openEditors == 0) UnregisterClassA(className, moduleOfSpy());
    }

private:
    static constexpr char className[] = "AmbrelinkSpyEditor";
    static HINSTANCE moduleOfSpy() {
        // Looks the module up by an address inside it, which gives the plug-in's own library and
        // not the host's program. The unchanged reference count means that this lookup does not
        // keep the library loaded.
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&SpyEditor::windowProc), &module);
        return module;
    }
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null for messages that arrive before WM_NCCREATE has stored the pointer; those go to the
        // default procedure. WM_NCCREATE itself goes there too, and its answer lets the creation
        // continue.
        auto* editor = reinterpret_cast<SpyEditor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_PAINT && editor) {
            editor->paint(window);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    void paint(HWND target) {
        PAINTSTRUCT painting;
        HDC dc = BeginPaint(target, &painting);
        RECT area = {};
        GetClientRect(target, &area);
        HBRUSH back = CreateSolidBrush(RGB(30, 34, 48));
        HBRUSH bar = CreateSolidBrush(RGB(90, 200, 170));
        FillRect(dc, &area, back);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(240, 240, 240));
        char line[64];
        std::snprintf(line, sizeof line, "Spy editor - program %d", program);
        RECT text = {12, 10, area.right - 12, 30};
        DrawTextA(dc, line, -1, &text, DT_LEFT);
        // Bars are 12 pixels high and 22 apart, so bar 3 spans 106 to 118. Drawing stops at the
        // first bar that would start below the window.
        for (int32_t i = 0; i < count && 40 + 22 * i < area.bottom; ++i) {
            RECT groove = {12, 40 + 22 * i, area.right - 12, 52 + 22 * i};
            FrameRect(dc, &groove, bar);
            RECT fill = groove;
            // A value of 0.25 in a groove 200 pixels wide fills 50 of them.
            fill.right = groove.left + static_cast<LONG>((groove.right - groove.left) * values[i]);
            FillRect(dc, &fill, bar);
        }
        DeleteObject(bar);
        DeleteObject(back);
        EndPaint(target, &painting);
    }

    static inline int openEditors = 0;
    HWND window = nullptr;
    const int32_t& program;
    const float* values;
    int32_t count;
};
#endif

#ifdef _WIN32
// "WxH at X,Y": a window's size and its place in its parent's client area.
std::string placement(HWND window) {
    RECT area = {};
    GetWindowRect(window, &area);
    // Converts both corners from screen to parent coordinates in one call. A window at 110,130 on
    // the screen, whose parent's client area begins at 100,100, gives 10,30. Without a parent the
    // null handle stands for the desktop, and the screen coordinates stay.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&area), 2);
    char text[64];
    std::snprintf(text, sizeof text, "%ldx%ld at %ld,%ld", static_cast<long>(area.right - area.left),
                  static_cast<long>(area.bottom - area.top), static_cast<long>(area.left), static_cast<long>(area.top));
    return text;
}
#endif

class Spy : public plugin_kit::Plugin {
public:
    // The counts and flags are copied into the record here, so configuring again does not change
    // the record of a spy that already exists.
    explicit Spy(audioMasterCallback host)
        : Plugin(host, 0x53707921 /* Spy! */, settings.programs, settings.params,
                 (settings.canReplace ? effFlagsCanReplacing : 0) | (settings.chunks ? effFlagsProgramChunks : 0) |
                     (settings.editor ? effFlagsHasEditor : 0)) {
        effect.numInputs = settings.inputs;
        effect.numOutputs = settings.outputs;
        // At least one element, so index 0 exists even with no parameters; the empty parentheses
        // set all values to zero.
        values = new float[settings.params > 0 ? settings.params : 1]();
        // "spy-state-12" for the default size; a repeating alphabet otherwise.
        static const char defaultChunk[] = "spy-state-12";
        // A negative size gives an empty chunk, while effGetChunk still answers with the negative
        // number. The vector is not resized later, so the pointer handed out stays valid until the
        // spy is destroyed.
        chunk.resize(settings.chunkSize > 0 ? static_cast<size_t>(settings.chunkSize) : 0);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = settings.chunkSize == 12 ? defaultChunk[i] : static_cast<char>('a' + i % 26);
    }
    ~Spy() override {
#ifdef _WIN32
        // The editor reads values and current when it paints, so it has to go before they do.
        delete editor;
#endif
        delete[] values;
        // A newer spy may have taken over liveRecord; then it must stay, or spyAskHost() would
        // answer -1 although a spy is live.
        if (liveRecord == &effect) liveRecord = nullptr;
    }

protected:
    intptr_t onRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override {
        note("request %d %d %lld %s %g", opcode, index, static_cast<long long>(value), ptr ? "ptr" : "null",
               static_cast<double>(opt));
        if (opcode == requestHookOpcode.load()) {
            if (SpyProcessHookProc hook = requestHook.exchange(nullptr)) {
                hook(requestHookContext);
                note("request hook returned");
            }
        }
        switch (opcode) {
        case effSetProgram:
            current = static_cast<int32_t>(value);
            return 0;
        case effGetProgram:
            return current;
        case effSetProgramName:
            note("name %s", static_cast<const char*>(ptr));
            return 0;
        case effGetProgramName:
            writeProgramName(static_cast<char*>(ptr), index);
            return 0;
        case effGetParamName:
            if (writeLongText(ptr, 'N')) return 0;
            if (settings.paramNames == 2)
                std::memset(ptr, 'N', 64);
            else if (settings.paramNames == 0)
                std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "P%d", index);
            return 0;
        case effGetParamDisplay:
            if (settings.noDisplay || writeLongText(ptr, 'D')) return 0;
            std::snprintf(static_cast<char*>(ptr), kVstMaxParamStrLen, "%.2f", static_cast<double>(values[index]));
            return 0;
        case effGetParamLabel:
            if (writeLongText(ptr, 'L')) return 0;
            copyText(ptr, "units", kVstMaxParamStrLen);
            return 0;
        case effIdentify:
            return settings.identifyAnswer;
        case effProcessEvents:
            note("events %d", static_cast<VstEvents*>(ptr)->numEvents);
            return 1;
        case effGetChunk:
            *static_cast<void**>(ptr) = settings.nullChunk ? nullptr : chunk.data();
            return settings.keepChunk ? static_cast<intptr_t>(chunk.size()) : settings.chunkSize;
        case effSetChunk:
            note("chunk %.*s", static_cast<int>(value), static_cast<const char*>(ptr));
            if (settings.keepChunk) chunk.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + value);
            return 1;
#ifdef _WIN32
        case effEditOpen: {
            // Where the host put the window the editor goes into, and the
            // window around that, at the moment the editor opens.
            HWND parent = static_cast<HWND>(ptr);
            HWND frame = GetParent(parent);
            note("editor parent %s in frame %s", placement(parent).c_str(), placement(frame).c_str());
            delete editor;
            editor = new SpyEditor(static_cast<HWND>(ptr), current, values, effect.numParams);
            return 1;
        }
        case effEditClose:
            delete editor;
            editor = nullptr;
            return 1;
#endif
        default:
            return 0;
        }
    }

    void setParameter(int32_t index, float value) override {
        note("setParameter %d %g", index, static_cast<double>(value));
        values[index] = value;
        if (settings.automateInSet) host(&effect, audioMasterAutomate, index, 0, nullptr, value);
    }
    float getParameter(int32_t index) override {
        note("getParameter %d", index);
        return values[index];
    }

    // Doubles the signal: replacing writes it, accumulating adds it. Every
    // channel beyond the first two is doubled as well.
    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        note("processReplacing %d", frames);
        if (ranProcessHook() || slowAndAsking()) return;
        for (int c = 0; c < settings.outputs && c < (settings.everyChannel ? settings.inputs : 2); ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] = 2.0f * inputs[c][i];
    }
    void processAccumulating(float** inputs, float** outputs, int32_t frames) override {
        note("process %d", frames);
        if (ranProcessHook() || slowAndAsking()) return;
        for (int c = 0; c < settings.outputs && c < (settings.everyChannel ? settings.inputs : 2); ++c)
            for (int32_t i = 0; i < frames; ++i) outputs[c][i] += 2.0f * inputs[c][i];
    }

private:
    // The settings that make processing sleep or ask the host first; false
    // when processing goes on.
    bool slowAndAsking() {
        if (settings.askInProcess == audioMasterGetTime) {
            auto* time = reinterpret_cast<const VstTimeInfo*>(host(&effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
            if (time)
                note("time %g Hz %g bpm %d/%d", time->sampleRate, time->tempo, time->timeSigNumerator,
                     time->timeSigDenominator);
            else
                note("time none");
        } else if (settings.askInProcess >= 0) {
            askHost(host, &effect, settings.askInProcess, 0, 0);
        }
        if (settings.processSleep > 0) {
#ifdef _WIN32
            Sleep(static_cast<DWORD>(settings.processSleep));
#else
            usleep(static_cast<useconds_t>(settings.processSleep) * 1000);
#endif
        }
        return false;
    }

    // 100 letters and an end, far past the 8 the interface allows.
    static bool writeLongText(void* buffer, char letter) {
        if (!settings.longTexts) return false;
        std::memset(buffer, letter, 100);
        static_cast<char*>(buffer)[100] = '\0';
        return true;
    }
    void writeProgramName(char* buffer, int32_t index) {
        if (writeLongText(buffer, 'G')) return;
        if (settings.longProgramName && index == 1) {
            // 64 letters and no end: as a plug-in that fills the buffer would.
            std::memset(buffer, 'L', 64);
            return;
        }
        std::snprintf(buffer, kVstMaxProgNameLen, "Spy %d", index);
    }

    float* values;
    int32_t current = 0;
    std::vector<char> chunk;
#ifdef _WIN32
    SpyEditor* editor = nullptr;
#endif
};

// Matches one name=value item and, on success, points value at the text after the equals sign,
// inside the caller's string. Checking for that sign right after the name keeps prefixes apart:
// "chunksize=5" begins with "chunks", but the next character is "i", so it is refused there and
// matched later.
bool settingIs(const char* text, const char* name, const char** value) {
    size_t length = std::strlen(name);
    if (std::strncmp(text, name, length) != 0 || text[length] != '=') return false;
    *value = text + length + 1;
    return true;
}

}  // namespace

namespace {
void applySettings(const char* text);
}

PLUGIN_ENTRY(main) {
    // A spy whose settings a test made in another process takes them now.
    if (spy_shared::Page* shared = spy_shared::page()) {
        const std::string text = spy_shared::settings(shared);
        applySettings(text.c_str());
    }
    note("entry");
    if (settings.askHostInEntry) {
        const int32_t opcodes[] = {audioMasterVersion, audioMasterCurrentId, audioMasterAutomate, audioMasterIdle,
                                   audioMasterWantMidi, audioMasterGetTime, 5, 8};
        for (int32_t opcode : opcodes) askHost(host, nullptr, opcode, 0, 0);
        for (int32_t pin = 0; pin < 3; ++pin) askHost(host, nullptr, audioMasterPinConnected, pin, 1);
    }
    auto* spy = new Spy(host);
    liveRecord = spy->record();
    liveHost = host;
    return liveRecord;
}

PLUGIN_EXPORT void spyConfigure(const char* text) {
    if (spy_shared::Page* shared = spy_shared::page()) spy_shared::storeSettings(shared, text);
    applySettings(text);
}

namespace {

void applySettings(const char* text) {
    settings = Settings();
    processHook = nullptr;
    requestHook.store(nullptr);
    log.clear();
    if (!text) return;
    // Space-separated name=value settings; see Settings for the names.
    std::string all(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(start, end - start);
        const char* value = nullptr;
        const char* itemText = item.c_str();
        if (settingIs(itemText, "identify", &value))
            settings.identifyAnswer = std::strtol(value, nullptr, 0);
        else if (settingIs(itemText, "replacing", &value))
            settings.canReplace = std::atoi(value) != 0;
        else if (settingIs(itemText, "chunks", &value))
            settings.chunks = std::atoi(value) != 0;
        else if (settingIs(itemText, "programs", &value))
            settings.programs = std::atoi(value);
        else if (settingIs(itemText, "params", &value))
            settings.params = std::atoi(value);
        else if (settingIs(itemText, "inputs", &value))
            settings.inputs = std::atoi(value);
        else if (settingIs(itemText, "outputs", &value))
            settings.outputs = std::atoi(value);
        else if (settingIs(itemText, "longname", &value))
            settings.longProgramName = std::atoi(value) != 0;
        else if (settingIs(itemText, "chunksize", &value))
            settings.chunkSize = std::atoi(value);
        else if (settingIs(itemText, "nullchunk", &value))
            settings.nullChunk = std::atoi(value) != 0;
        else if (settingIs(itemText, "askinentry", &value))
            settings.askHostInEntry = std::atoi(value) != 0;
        else if (settingIs(itemText, "editor", &value))
            settings.editor = std::atoi(value) != 0;
        else if (settingIs(itemText, "nodisplay", &value))
            settings.noDisplay = std::atoi(value) != 0;
        else if (settingIs(itemText, "longtexts", &value))
            settings.longTexts = std::atoi(value) != 0;
        else if (settingIs(itemText, "paramnames", &value))
            settings.paramNames = std::atoi(value);
        else if (settingIs(itemText, "processsleep", &value))
            settings.processSleep = std::atoi(value);
        else if (settingIs(itemText, "askinprocess", &value))
            settings.askInProcess = std::atoi(value);
        else if (settingIs(itemText, "keepchunk", &value))
            settings.keepChunk = std::atoi(value) != 0;
        else if (settingIs(itemText, "everychannel", &value))
            settings.everyChannel = std::atoi(value) != 0;
        else if (settingIs(itemText, "automateinset", &value))
            settings.automateInSet = std::atoi(value) != 0;
        start = end + 1;
    }
}

}  // namespace

PLUGIN_EXPORT const char* spyLog() {
    if (spy_shared::Page* shared = spy_shared::page()) {
        logCopy = spy_shared::log(shared);
        return logCopy.c_str();
    }
    std::lock_guard<std::mutex> hold(logLock);
    logCopy = log;
    return logCopy.c_str();
}

PLUGIN_EXPORT void spyClearLog() {
    if (spy_shared::Page* shared = spy_shared::page()) return spy_shared::clearLog(shared);
    std::lock_guard<std::mutex> hold(logLock);
    log.clear();
}

PLUGIN_EXPORT void spySetProcessHook(SpyProcessHookProc hook, void* context) {
    processHook = hook;
    processHookContext = context;
}

PLUGIN_EXPORT void spySetRequestHook(int32_t opcode, SpyProcessHookProc hook, void* context) {
    requestHookOpcode.store(opcode);
    requestHookContext = context;
    // Stored last, so a thread that takes the hook also sees the context written before it.
    requestHook.store(hook);
}

PLUGIN_EXPORT intptr_t spyAskHost(int32_t opcode, int32_t index, intptr_t value) {
    // Covers the time before the first entry call and after the newest spy is destroyed, when
    // there is no record to send.
    if (!liveRecord || !liveHost) return -1;
    return askHost(liveHost, liveRecord, opcode, index, value);
}
