// Windows only: the filters a DirectX host finds through the system's filter
// mapper (IFilterMapper2) among those with an audio input and an audio
// output pin, by the name and class their registration gives.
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
std::vector<FilterFound> audioFiltersFound();

}  // namespace testing_support
#endif
