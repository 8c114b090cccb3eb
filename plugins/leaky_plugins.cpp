// Plug-ins that load, work and close well, but leave something running
// behind them. One source, built once per kind with LEAK_KIND set to the
// kind's number.
#include "plugin_exports.h"

#define KIND_THREAD_LEFT 1   // a thread of its own that runs on after effClose
#define KIND_PROGRAM_LEFT 2  // a program it starts at effOpen, still running when the plug-in is unloaded

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

AEffect record;

#if LEAK_KIND == KIND_THREAD_LEFT
// Ticks for good in the plug-in's own code: once the library is unloaded,
// its next tick runs code that is no longer there. The ticks are far enough
// apart for the probe to say that the library is gone before the next one.
volatile unsigned ticks = 0;
#ifdef _WIN32
DWORD WINAPI tickForGood(void*) {
    for (;;) {
        Sleep(50);
        ticks = ticks + 1;
    }
}
void startThread() { CloseHandle(CreateThread(nullptr, 0, tickForGood, nullptr, 0, nullptr)); }
#else
void* tickForGood(void*) {
    const timespec pause{0, 50000000};
    for (;;) {
        nanosleep(&pause, nullptr);
        ticks = ticks + 1;
    }
}
void startThread() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, tickForGood, nullptr) == 0) pthread_detach(thread);
}
#endif
#endif

#if LEAK_KIND == KIND_PROGRAM_LEFT
// The started program's process id goes into a file beside the plug-in
// ("<plug-in file>.pid"), for a test to look for the program afterwards.
void writeProcessId(unsigned long id) {
    char path[4096] = {};
#ifdef _WIN32
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&writeProcessId), &self);
    GetModuleFileNameA(self, path, sizeof path - 8);
#else
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&writeProcessId), &self) && self.dli_fname)
        std::snprintf(path, sizeof path - 8, "%s", self.dli_fname);
#endif
    char pidPath[sizeof path + 8];
    std::snprintf(pidPath, sizeof pidPath, "%s.pid", path);
    if (std::FILE* out = std::fopen(pidPath, "w")) {
        std::fprintf(out, "%lu\n", id);
        std::fclose(out);
    }
}

void startProgram() {
#ifdef _WIN32
    // rundll32 runs this same library's waiting function in a program of
    // its own.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&startProgram), &self);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, sizeof path);
    char commandLine[MAX_PATH + 64];
    std::snprintf(commandLine, sizeof commandLine, "rundll32.exe \"%s\",keepRunning", path);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
        writeProcessId(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
#else
    const pid_t child = fork();
    if (child == 0) {
        sleep(60);
        _exit(0);
    }
    if (child > 0) writeProcessId(static_cast<unsigned long>(child));
#endif
}
#endif

intptr_t VSTCALLBACK leakyDispatcher(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == effOpen) {
#if LEAK_KIND == KIND_THREAD_LEFT
        startThread();
#elif LEAK_KIND == KIND_PROGRAM_LEFT
        startProgram();
#endif
    }
    return 0;
}

}  // namespace

#if defined(_WIN32) && LEAK_KIND == KIND_PROGRAM_LEFT
// What the started program runs: a minute of waiting.
extern "C" void CALLBACK keepRunning(HWND, HINSTANCE, LPSTR, int) { Sleep(60000); }
#endif

PLUGIN_ENTRY(main) {
    (void)host;
    record.magic = kEffectMagic;
    record.dispatcher = &leakyDispatcher;
    record.numInputs = 2;
    record.numOutputs = 2;
    record.uniqueID = 0x4C6B0000 + LEAK_KIND;  // Lk..
    return &record;
}
