/*
 * Helpers for the VST host tests: they load the spy plug-in, build expected log lines and wait
 * while window messages are handled. loadSpy configures the spy before the host loads it, so the
 * settings are there when the plug-in starts. The text from request is compared with the spy's
 * log, so both must keep the same format.
 */
#include "vst_test_support.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include "catalog/library_state.h"
#include "test_paths.h"

namespace vsthost_testing {

TestOwner::TestOwner(const char* fullName) {
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", fullName);
    entry.extMidiMode = 2;
}

::testing::AssertionResult loadSpy(Spy& spy, ambrelink::VstHost& host, const std::string& settings) {
    if (!spy.ready()) return ::testing::AssertionFailure() << "the spy's library or its exports are missing";
    spy.configure(settings);
    host.load(spy.path.c_str());
    if (!host.isLoaded()) return ::testing::AssertionFailure() << "the host did not load the spy";
    return ::testing::AssertionSuccess();
}

std::string request(int32_t opcode, int32_t index, intptr_t value, bool pointer, double opt) {
    char line[128];
    std::snprintf(line, sizeof line, "request %d %d %lld %s %g", opcode, index, static_cast<long long>(value),
                  pointer ? "ptr" : "null", opt);
    return line;
}

bool isLibraryLoaded(const std::string& path) {
#ifdef _WIN32
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    // RTLD_NOLOAD only looks the library up, but a hit adds a reference, which dlclose gives back.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
#endif
}

void pumpMessagesFor(DWORD milliseconds) {
    DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps around to zero.
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

void useProgramResources() {
    // Set only if still null, so repeated calls and an earlier value do no harm.
    if (!ambrelink::moduleInstance) ambrelink::moduleInstance = GetModuleHandleA(nullptr);
}

}  // namespace vsthost_testing
