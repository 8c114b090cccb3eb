// A host process in miniature for the library-load test: as soon as it
// starts, one thread makes its first window and MIDI calls while the main
// thread loads the adapter library given on the command line and frees it
// again. Exits 0 when both are done, 1 when the library did not load, 4 when
// loading it started a library that registers window classes.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <initializer_list>

namespace {

DWORD WINAPI firstWindowsAndMidiCalls(void*) {
    HWND window = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const UINT inputs = midiInGetNumDevs();
    for (UINT device = 0; device < inputs; ++device) {
        HMIDIIN input = nullptr;
        if (midiInOpen(&input, device, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) midiInClose(input);
    }
    midiOutGetNumDevs();
    if (window) DestroyWindow(window);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_race_child ADAPTER_LIBRARY\n");
        return 2;
    }
    HANDLE busy = CreateThread(nullptr, 0, firstWindowsAndMidiCalls, nullptr, 0, nullptr);
    HMODULE library = LoadLibraryA(argv[1]);
    const bool loaded = library && GetProcAddress(library, "DllGetClassObject");
    // Libraries whose start-up registers window classes, which under the
    // loader lock races with the other thread's first window (Wine's loader
    // and window locks can then wait on each other): loading the adapter
    // must not start them. The file dialogs are loaded when they are shown.
    bool startedWindowLibraries = false;
    for (const char* name : {"comdlg32.dll", "comctl32.dll", "shell32.dll"})
        if (GetModuleHandleA(name)) startedWindowLibraries = true;
    if (library) FreeLibrary(library);
    WaitForSingleObject(busy, INFINITE);
    CloseHandle(busy);
    if (!loaded) return 1;
    return startedWindowLibraries ? 4 : 0;
}
