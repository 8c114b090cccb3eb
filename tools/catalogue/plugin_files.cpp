#include "plugin_files.h"

#include <windows.h>

#include "plugin_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace ambrelink_catalog {
namespace {

namespace fs = std::filesystem;

// Deep enough for any real plug-in folder; a loop of links ends here too.
constexpr int deepestFolder = 16;

bool isPluginFile(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#ifdef _WIN32
    return extension == ".dll";
#else
    return extension == ".so";
#endif
}

void walk(const fs::path& folder, int depth, std::set<fs::path>& seenFolders, FoundPluginFiles& found) {
    std::error_code failed;
    fs::path canonical = fs::canonical(folder, failed);
    if (failed || depth > deepestFolder || !seenFolders.insert(canonical).second) return;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, failed), end;
         !failed && it != end; it.increment(failed)) {
        std::error_code kindFailed;
        if (it->is_directory(kindFailed))
            folders.push_back(it->path());
        else if (it->is_regular_file(kindFailed) && isPluginFile(it->path())) {
            std::string path;
            (cataloguePathText(it->path(), path) ? found.files : found.unholdable).push_back(path);
        }
    }
    for (const fs::path& inner : folders) walk(inner, depth + 1, seenFolders, found);
}

bool isFolder(const std::string& path) {
    std::error_code failed;
    return fs::is_directory(fileSystemPath(path), failed);
}

}  // namespace

std::vector<std::string> usualPluginFolders(bool bothWidths) {
    std::vector<std::string> candidates;
#ifdef _WIN32
    char fromRegistry[MAX_PATH] = {};
    DWORD bytes = sizeof fromRegistry - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\VST", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        if (RegQueryValueExA(key, "VSTPluginsPath", nullptr, nullptr, reinterpret_cast<BYTE*>(fromRegistry), &bytes) ==
            ERROR_SUCCESS)
            candidates.push_back(fromRegistry);
        RegCloseKey(key);
    }
    // Each names the folder of this program's own width: a 32-bit program
    // on 64-bit Windows is given the "(x86)" ones.
    std::vector<const char*> variables = {"ProgramFiles", "CommonProgramFiles"};
    if (bothWidths) variables.insert(variables.end(), {"ProgramFiles(x86)", "CommonProgramFiles(x86)"});
    for (const char* variable : variables) {
        const char* base = std::getenv(variable);
        if (!base) continue;
        for (const char* below : {"\\VSTPlugins", "\\Steinberg\\VSTPlugins", "\\VST2", "\\Steinberg\\VST2"})
            candidates.push_back(std::string(base) + below);
    }
#else
    if (const char* listed = std::getenv("VST_PATH")) {
        std::string all = listed;
        for (size_t start = 0; start <= all.size();) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            if (end > start) candidates.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    } else {
        if (const char* home = std::getenv("HOME")) candidates.push_back(std::string(home) + "/.vst");
        candidates.push_back("/usr/local/lib/vst");
        candidates.push_back("/usr/lib/vst");
    }
#endif
    std::vector<std::string> folders;
    for (const std::string& candidate : candidates)
        if (isFolder(candidate) && std::find(folders.begin(), folders.end(), candidate) == folders.end())
            folders.push_back(candidate);
    return folders;
}

bool findPluginFiles(const std::string& folder, FoundPluginFiles& found, std::string& error) {
    if (!isFolder(folder)) {
        error = "not a folder: " + folder;
        return false;
    }
    std::set<fs::path> seenFolders;
    FoundPluginFiles here;
    walk(fileSystemPath(folder), 0, seenFolders, here);
    std::sort(here.files.begin(), here.files.end());
    found.files.insert(found.files.end(), here.files.begin(), here.files.end());
    found.unholdable.insert(found.unholdable.end(), here.unholdable.begin(), here.unholdable.end());
    return true;
}

}  // namespace ambrelink_catalog
