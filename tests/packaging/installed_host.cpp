// What a DirectX host of this program's width finds once Ambrelink is
// installed: run by the setup test inside its Wine prefix.
//
//   installed_host find NAME...   each filter found by its name through
//                                 IFilterMapper2 and created; exit 0 when
//                                 all were, 1 otherwise
//   installed_host version FILE   the file's version resource
//   installed_host hold NAME      the filter created as in find and kept,
//                                 as a host keeps it while it runs, until
//                                 standard input ends
//
// The filter is asked for its class through a declaration of our own of
// the interface's slots, as the platform documents them, not the
// toolchain's header.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filters_found.h"

namespace installed_host {
// IPersist, the base of IBaseFilter: the three IUnknown slots, then
// GetClassID. Outside the unnamed namespace: a type the compiler can see
// has no implementation there would let it assume the calls never happen.
struct PersistSlots {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) = 0;
};
}  // namespace installed_host

namespace {

using installed_host::PersistSlots;
using testing_support::audioFiltersFound;
using testing_support::FilterFound;

// {56A86895-0AD4-11CE-B03A-0020AF0BA770}
constexpr GUID baseFilterId = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// The filter of that name, found and created, or null; says which.
PersistSlots* create(const std::vector<FilterFound>& filters, const std::string& name) {
    const FilterFound* match = nullptr;
    for (const FilterFound& filter : filters)
        if (filter.name == name) match = &filter;
    if (!match) {
        std::printf("%s: not found\n", name.c_str());
        return nullptr;
    }
    PersistSlots* filter = nullptr;
    const HRESULT made = CoCreateInstance(match->clsid, nullptr, CLSCTX_INPROC_SERVER, baseFilterId,
                                          reinterpret_cast<void**>(&filter));
    CLSID reported{};
    if (FAILED(made) || !filter || FAILED(filter->GetClassID(&reported)) || !IsEqualGUID(reported, match->clsid)) {
        std::printf("%s: found, but not created (0x%08lX)\n", name.c_str(), static_cast<unsigned long>(made));
        if (filter) filter->Release();
        return nullptr;
    }
    std::printf("%s: found and created\n", name.c_str());
    return filter;
}

int find(const std::vector<std::string>& names) {
    const std::vector<FilterFound> filters = audioFiltersFound();
    int missing = 0;
    for (const std::string& name : names) {
        PersistSlots* filter = create(filters, name);
        if (filter)
            filter->Release();
        else
            ++missing;
    }
    return missing ? 1 : 0;
}

int hold(const std::string& name) {
    PersistSlots* filter = create(audioFiltersFound(), name);
    std::fflush(stdout);
    if (!filter) return 1;
    while (std::fgetc(stdin) != EOF) {
    }
    filter->Release();
    return 0;
}

int version(const char* file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    std::vector<char> data(size ? size : 1);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoA(file, 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        std::printf("%s: no version resource\n", file);
        return 1;
    }
    char* text = nullptr;
    if (!VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<void**>(&text),
                        &length))
        text = nullptr;
    std::printf("%u.%u.%u.%u %s\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS), text ? text : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "version") return version(argv[2]);
    const std::string command = argc >= 3 ? argv[1] : "";
    if (command != "find" && !(command == "hold" && argc == 3)) {
        std::fprintf(stderr, "usage: installed_host find NAME... | installed_host hold NAME | installed_host version FILE\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = command == "hold" ? hold(argv[2]) : find(std::vector<std::string>(argv + 2, argv + argc));
    CoUninitialize();
    return status;
}
