#include "plugin_paths.h"

#include <windows.h>

#include <vector>

#include "adapter_library.h"
#include "catalog/ansi_text.h"

namespace ambrelink_catalog {

std::string cataloguePath(const std::string& path) {
    std::string full = ambrelink_host::absolutePath(path);
#ifdef _WIN32
    char longForm[MAX_PATH];
    const DWORD length = GetLongPathNameA(full.c_str(), longForm, sizeof longForm);
    if (length > 0 && length < sizeof longForm) full.assign(longForm, length);
#endif
    return full;
}

bool samePluginPath(const std::string& a, const std::string& b) {
#ifdef _WIN32
    const std::wstring first = fileSystemPath(cataloguePath(a)).wstring();
    const std::wstring second = fileSystemPath(cataloguePath(b)).wstring();
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
#else
    return a == b;
#endif
}

std::filesystem::path fileSystemPath(const std::string& path) {
#ifdef _WIN32
    const int count = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), count);
    wide.resize(static_cast<size_t>(count - 1));
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(path);
#endif
}

bool cataloguePathText(const std::filesystem::path& path, std::string& text) {
#ifdef _WIN32
    const std::wstring wide = path.wstring();
    // A double-byte code page takes at most two bytes a character.
    std::vector<char> ansi(wide.size() * 2 + 1);
    const bool exact = ambrelink::ansiTextExactly(wide.c_str(), ansi.data(), static_cast<int>(ansi.size()));
    text = ansi.data();
    return exact;
#else
    text = path.string();
    return true;
#endif
}

std::string unholdablePathMessage(const std::string& shownPath) {
    return "the path " + shownPath + " has characters this Windows code page cannot hold; move the plug-in";
}

}  // namespace ambrelink_catalog
