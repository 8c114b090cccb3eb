// Windows only: the filters a DirectX host finds through the system's filter
// mapper (IFilterMapper2) among those with an input pin of a major type
// (audio unless asked) and an audio output pin, of any merit or of at least
// the one asked, by the name and class their registration gives.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

struct FilterFound {
    std::string name;
    CLSID clsid{};
};

// Needs COM on the calling thread.
std::vector<FilterFound> audioFiltersFound(const GUID& inputMajor, DWORD leastMerit = 0);
std::vector<FilterFound> audioFiltersFound();

}  // namespace testing_support
#endif
