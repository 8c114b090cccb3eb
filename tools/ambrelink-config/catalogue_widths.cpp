#include "catalogue_widths.h"

#include "child_process.h"

namespace ambrelink_config {
namespace {

constexpr REGSAM view32 = KEY_WOW64_32KEY;
constexpr REGSAM view64 = KEY_WOW64_64KEY;

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool onWindows64() {
    if (ownBits() == 64) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string installedFolder(REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, installDirKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return {};
    char folder[MAX_PATH] = {};
    DWORD bytes = sizeof folder - 1;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, installDirValue, nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes) ==
                          ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(key);
    return read ? std::string(folder) : std::string();
}

}  // namespace

ambrelink_catalog::ToolContext CatalogueWidth::context(int timeoutSeconds, const std::atomic<bool>* cancel) const {
    ambrelink_catalog::ToolContext context;
    context.probeProgram = catalogTool();
    context.libraryPath = library();
    context.timeoutSeconds = timeoutSeconds;
    context.store = store;
    context.cancel = cancel;
    context.pluginBits = bits;
    return context;
}

const CatalogueWidth* ConfigSetup::width(int bits) const {
    for (const CatalogueWidth& width : widths)
        if (width.bits == bits) return &width;
    return nullptr;
}

int ownBits() { return sizeof(void*) == 8 ? 64 : 32; }

ConfigSetup findInstalledWidths() {
    ConfigSetup setup;
    const bool windows64 = onWindows64();
    CatalogueWidth own;
    own.bits = ownBits();
    own.toolFolder = folderOf(ambrelink_catalog::thisProgramPath());
    own.store = ambrelink_catalog::CatalogueStore(windows64 ? (own.bits == 64 ? view64 : view32) : 0);
    setup.widths.push_back(own);
    if (windows64) {
        CatalogueWidth other;
        other.bits = own.bits == 64 ? 32 : 64;
        const REGSAM view = other.bits == 64 ? view64 : view32;
        other.toolFolder = installedFolder(view);
        other.store = ambrelink_catalog::CatalogueStore(view);
        if (!other.toolFolder.empty() && GetFileAttributesA(other.catalogTool().c_str()) != INVALID_FILE_ATTRIBUTES)
            setup.widths.push_back(other);
    }
    return setup;
}

}  // namespace ambrelink_config
