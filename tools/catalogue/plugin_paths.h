// Paths of plug-in files as the catalogue keeps them: in the ANSI code page
// (the adapter opens them with the ANSI calls), absolute, and on Windows in
// their long form, so that one file has one path however it was named.
#pragma once

#include <filesystem>
#include <string>

namespace ambrelink_catalog {

// The form a catalogue entry stores: absolute, links and (on Windows) 8.3
// short names resolved. The path as given when it names no file.
std::string cataloguePath(const std::string& path);

// Whether two paths name the same file: on Windows case-insensitively, each
// in its long form (a catalogue may hold the short form of an old entry).
bool samePluginPath(const std::string& a, const std::string& b);

// The file system's own form of an ANSI path, and back. The way back is
// false when a character of the name has no equivalent in the code page;
// `text` then shows the path with "?" for those characters.
std::filesystem::path fileSystemPath(const std::string& path);
bool cataloguePathText(const std::filesystem::path& path, std::string& text);

// What to tell a user of such a path ("?" where the code page has nothing).
std::string unholdablePathMessage(const std::string& shownPath);

}  // namespace ambrelink_catalog
