#include "adapter_registration.h"

#include <windows.h>

#include "adapter_library.h"
#include "com_text.h"

namespace ambrelink_catalog {
namespace {

typedef HRESULT(STDAPICALLTYPE* RegistrationEntry)();

// The adapter's progress list (dialog 169) is no message to report.
constexpr char progressCaption[] = "Registering VST plug-ins...";

}  // namespace

RegistrationRun runRegistration(const std::string& libraryPath, RegistrationStep step) {
    RegistrationRun run;
    const char* entryName = step == RegistrationStep::Register ? "DllRegisterServer" : "DllUnregisterServer";
    if (!ambrelink_host::fileExists(libraryPath)) {
        run.error = "adapter library not found: " + libraryPath + " (give it with --library)";
        return run;
    }
    ambrelink_host::AdapterMessageWatch watch;
    HMODULE library = LoadLibraryA(libraryPath.c_str());
    if (!library) {
        run.error = "cannot load the adapter library " + libraryPath + " (error " + std::to_string(GetLastError()) + ")";
        return run;
    }
    auto entry = reinterpret_cast<RegistrationEntry>(GetProcAddress(library, entryName));
    if (!entry) {
        FreeLibrary(library);
        run.error = libraryPath + " has no " + entryName + ": it is not the adapter library";
        return run;
    }
    run.result = entry();
    char loadedPath[4096] = {};
    const DWORD length = GetModuleFileNameA(library, loadedPath, sizeof loadedPath);
    if (length > 0 && length < sizeof loadedPath) run.modulePath = loadedPath;
    FreeLibrary(library);
    for (const auto& message : watch.messages())
        if (message.caption != progressCaption) run.messages.push_back(message);
    run.ran = true;
    return run;
}

}  // namespace ambrelink_catalog
