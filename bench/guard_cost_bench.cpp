// What the fault guard costs on the streaming path: Transform of a float
// stereo buffer through the pass-through plug-in, in the product library
// and in the same library built without the guard (ambrelink_unguarded),
// both loaded into this one process as a host loads them and timed in
// interleaved rounds. Prints each one's time per call (median and best
// round) and the ratio (the median of the rounds' ratios, and the ratio of
// the best rounds); the target is a median ratio of at most 1.02 at 512
// frames. Both builds (the Windows one runs under Wine):
//     guard_cost_bench [ROUNDS] [GUARDED UNGUARDED]
// Two other builds of the library can take the two places, to compare two
// forms of the guard with each other.
#include "filter/adapter_filter.h"
#include "vsthost/vst_host.h"

#include "buffer_sample.h"
#include "interleaved_timer.h"
#include "test_graph.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ambrelink::AdapterFilter;

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);

constexpr GUID benchFilterClass = {0x6B2E0A11, 0x4C7D, 0x4E1B, {0x9A, 0x35, 0x17, 0x40, 0xC2, 0x8E, 0x51, 0x01}};
constexpr char catalogueKey[] = "Software\\Corvantic\\Ambrelink\\Plug-Ins\\GuardBench";

// A path of the build tree as the platform's calls take it.
std::string platformPath(std::string path) {
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
    if (!path.empty() && path[0] == '\\') path = "Z:" + path;
#endif
    return path;
}

bool setString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// The catalogue entry both libraries read when they are loaded.
bool writeCatalogue(const std::string& pluginPath) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, catalogueKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const DWORD noPort = static_cast<DWORD>(-1);
    bool written = setString(key, "clsidPlug", "{6B2E0A11-4C7D-4E1B-9A35-1740C28E5101}") &&
                   setString(key, "clsidProps", "{6B2E0A11-4C7D-4E1B-9A35-1740C28E5102}") &&
                   setString(key, "FullName", "Guard Bench Pass-through") && setString(key, "FullPath", pluginPath) &&
                   setString(key, "DosName", "GuardBench") &&
                   RegSetValueExA(key, "defMidiPort", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&noPort),
                                  sizeof noPort) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

void removeCatalogue() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, catalogueKey); }

// One adapter library with a filter streaming float stereo.
struct Variant {
    const char* name;
    std::string libraryPath;
    HMODULE library = nullptr;
    IBaseFilter* base = nullptr;
    AdapterFilter* filter = nullptr;

    bool open() {
        library = LoadLibraryA(libraryPath.c_str());
        if (!library) return false;
        auto getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
        IClassFactory* factory = nullptr;
        if (!getClassObject || FAILED(getClassObject(benchFilterClass, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
            return false;
        HRESULT made = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&base));
        factory->Release();
        if (FAILED(made)) return false;
        // The page's way to the filter object itself.
        ambrelink::IAdapterPageLink* link = nullptr;
        if (FAILED(base->QueryInterface(ambrelink::IID_IAdapterPageLink, reinterpret_cast<void**>(&link)))) return false;
        link->AttachPage(nullptr, &filter);
        link->Release();
        CMediaType type = test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32);
        if (filter->CheckInputType(&type) != S_OK) return false;
        filter->SetMediaType(PINDIR_INPUT, &type);
        filter->StartStreaming();
        return filter->host && filter->host->isLoaded();
    }

    void close() {
        if (filter) filter->StopStreaming();
        if (base) base->Release();
        if (library) FreeLibrary(library);
    }
};

std::vector<uint8_t> quietSine(int32_t frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    std::vector<uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Returns whether the target was met at this size.
bool measure(Variant& guarded, Variant& unguarded, int32_t frames, int rounds, double target) {
    std::vector<uint8_t> bytes = quietSine(frames);
    test_graph::BufferSample sample(bytes);
    std::vector<std::function<void()>> cases;
    for (Variant* variant : {&guarded, &unguarded}) {
        AdapterFilter* filter = variant->filter;
        filter->Transform(&sample);  // the plug-in takes this block size
        cases.push_back([filter, &sample] { filter->Transform(&sample); });
    }
    bench::TimerSettings settings;
    settings.rounds = rounds;
    const std::vector<bench::CaseTimes> times = bench::timeInterleaved(cases, settings);
    auto best = [](const bench::CaseTimes& t) { return *std::min_element(t.perRound.begin(), t.perRound.end()); };
    const double ratio = bench::medianRatio(times[0], times[1]);
    const bool met = target <= 0.0 || ratio <= target;
    char targetText[32] = "-";
    if (target > 0.0) std::snprintf(targetText, sizeof targetText, "%.2f %s", target, met ? "met" : "MISSED");
    std::printf("%6d %12.1f %12.1f %12.1f %12.1f %8.4f %8.4f %12s\n", frames, times[0].median(), times[1].median(),
                best(times[0]), best(times[1]), ratio, best(times[0]) / best(times[1]), targetText);
    return met;
}

}  // namespace

const char usage[] =
    "usage: guard_cost_bench [ROUNDS] [GUARDED UNGUARDED]\n"
    "  ROUNDS     interleaved rounds per frame count (default 61)\n"
    "  GUARDED    the library in the first column (default: this build's product library)\n"
    "  UNGUARDED  the library it is timed against (default: this build without the fault guard)\n";

int main(int argc, char** argv) {
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    char* end = nullptr;
    const long rounds = argc > 1 ? std::strtol(argv[1], &end, 10) : 61;
    if (argc == 3 || argc > 4 || (argc > 1 && (*end != '\0' || rounds < 1 || rounds > 100000))) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!writeCatalogue(platformPath(AMBRELINK_PASSTHROUGH_PLUGIN))) {
        std::fprintf(stderr, "guard_cost_bench: cannot write the catalogue entry\n");
        return 1;
    }
    Variant guarded{"guarded", platformPath(argc == 4 ? argv[2] : AMBRELINK_GUARDED_LIBRARY)};
    Variant unguarded{"unguarded", platformPath(argc == 4 ? argv[3] : AMBRELINK_UNGUARDED_LIBRARY)};
    const bool opened = guarded.open() && unguarded.open();
    removeCatalogue();
    if (!opened) {
        std::fprintf(stderr, "guard_cost_bench: cannot make a filter with the pass-through plug-in in %s and %s\n",
                     guarded.libraryPath.c_str(), unguarded.libraryPath.c_str());
        return 1;
    }
    std::printf("Transform, float stereo, pass-through plug-in: with and without the fault guard, %ld rounds\n", rounds);
    std::printf("%6s %12s %12s %12s %12s %8s %8s %12s\n", "frames", "guarded", "unguarded", "guarded", "unguarded",
                "median", "best", "target");
    std::printf("%6s %12s %12s %12s %12s %8s %8s\n", "", "median ns", "median ns", "best ns", "best ns", "ratio", "ratio");
    bool met = measure(guarded, unguarded, 512, static_cast<int>(rounds), 1.02);
    measure(guarded, unguarded, 4096, static_cast<int>(rounds), 0.0);
    guarded.close();
    unguarded.close();
    return met ? 0 : 1;
}
