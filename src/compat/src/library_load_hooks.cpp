// Compiled into each library built for the native target: calls the
// library's DllMain when the loader maps and unmaps it, as Windows does.
#include <windows.h>

#include <dlfcn.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

HINSTANCE ownInstance() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ownInstance), &info);
    return reinterpret_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void attachLibrary() { DllMain(ownInstance(), DLL_PROCESS_ATTACH, nullptr); }
__attribute__((destructor)) void detachLibrary() { DllMain(ownInstance(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace
