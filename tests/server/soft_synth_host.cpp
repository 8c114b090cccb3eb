// A host of one width, for the tests of both widths' libraries on one
// 64-bit system: it registers or unregisters a library as regsvr32 does, or
// lists the soft synths hosts are offered and makes each one, as a host
// that offers them would.
//   soft_synth_host register|unregister LIBRARY   exit 0 when the entry point answered S_OK
//   soft_synth_host list OUTPUT [CLASS...]        one line per offer: class, description, result, name
//                                                 (with classes given, only the offers of those)
// The result is the HRESULT of CoCreateInstance, or, for a filter it made,
// of asking it for its instrument's first program name, which follows it.
#include <windows.h>
#include <objbase.h>
#include <uuids.h>
#include <strmif.h>

#include <cstdio>
#include <cstring>

namespace {

typedef HRESULT(STDAPICALLTYPE* EntryPoint)();

int runEntryPoint(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);
    if (!module) return 3;
    auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(module, name));
    const HRESULT result = entry ? entry() : E_NOTIMPL;
    FreeLibrary(module);
    return result == S_OK ? 0 : 1;
}

// The soft-synth faces as hosts are compiled against them, as far as this
// host calls them: slots in their documented order.
constexpr GUID synthDriverId = {0x5BBDF239, 0x3046, 0x4DAA, {0x8A, 0xDD, 0x3B, 0x93, 0x73, 0x54, 0x5B, 0x74}};
constexpr GUID nameListId = {0xBADA6CF9, 0x77A5, 0x4F48, {0xB6, 0xFA, 0x66, 0x15, 0x4E, 0x4B, 0x16, 0x3B}};

struct UnknownSlots {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(void* self, const GUID* iid, void** object);
    ULONG(STDMETHODCALLTYPE* AddRef)(void* self);
    ULONG(STDMETHODCALLTYPE* Release)(void* self);
};
struct SynthDriverSlots {
    UnknownSlots unknown;
    void* connectToSendShortMessages[7];  // Connect, Disconnect, Start, Jump, Stop, SendEvents, SendShortMessages
    void* getBanks;
    void* queryProgramA;
    void* queryProgramB;
    HRESULT(STDMETHODCALLTYPE* GetProgramNames)(void* self, LONG bank, void** list);
};
struct NameListSlots {
    UnknownSlots unknown;
    HRESULT(STDMETHODCALLTYPE* GetTitle)(void* self, char* buffer, LONG size);
    HRESULT(STDMETHODCALLTYPE* GetCount)(void* self, LONG* count);
    HRESULT(STDMETHODCALLTYPE* GetName)(void* self, LONG index, char* buffer, LONG size);
};

template <typename Slots>
const Slots& slotsOf(void* object) {
    return **static_cast<Slots**>(object);
}

void release(void* object) {
    if (object) slotsOf<UnknownSlots>(object).Release(object);
}

// The instrument's first program name, which the filter has only from its
// running plug-in.
HRESULT firstProgramName(void* filter, char (&name)[64]) {
    void* driver = nullptr;
    HRESULT result = slotsOf<UnknownSlots>(filter).QueryInterface(filter, &synthDriverId, &driver);
    if (FAILED(result)) return result;
    void* names = nullptr;
    result = slotsOf<SynthDriverSlots>(driver).GetProgramNames(driver, 0, &names);
    void* list = nullptr;
    if (result == S_OK && names) result = slotsOf<UnknownSlots>(names).QueryInterface(names, &nameListId, &list);
    LONG count = 0;
    if (SUCCEEDED(result) && list) result = slotsOf<NameListSlots>(list).GetCount(list, &count);
    if (SUCCEEDED(result) && list && count > 0) result = slotsOf<NameListSlots>(list).GetName(list, 0, name, sizeof name);
    release(list);
    release(names);
    release(driver);
    return result;
}

// CoCreateInstance's answer, or, for a filter it made, the answer to the
// question for its first program name.
HRESULT make(const char* idText, char (&programName)[64]) {
    WCHAR wide[64] = {};
    MultiByteToWideChar(CP_ACP, 0, idText, -1, wide, 64);
    CLSID id{};
    if (FAILED(CLSIDFromString(wide, &id))) return E_INVALIDARG;
    void* filter = nullptr;
    HRESULT result = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &filter);
    if (FAILED(result)) return result;
    result = firstProgramName(filter, programName);
    release(filter);
    return result;
}

// Whether the offer's class is among those asked for (all, when none are).
bool asked(const char* idText, char** classes, int classCount) {
    if (classCount == 0) return true;
    for (int i = 0; i < classCount; ++i)
        if (lstrcmpiA(classes[i], idText) == 0) return true;
    return false;
}

int listOffers(const char* outputPath, char** classes, int classCount) {
    FILE* output = std::fopen(outputPath, "w");
    if (!output) return 3;
    HKEY offers = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\MfxSoftSynths", 0, KEY_READ, &offers) == ERROR_SUCCESS) {
        char name[256];
        for (DWORD index = 0;; ++index) {
            DWORD chars = sizeof name;
            if (RegEnumKeyExA(offers, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (!asked(name, classes, classCount)) continue;
            char description[256] = {};
            DWORD bytes = sizeof description - 1;
            HKEY offer = nullptr;
            if (RegOpenKeyExA(offers, name, 0, KEY_READ, &offer) == ERROR_SUCCESS) {
                RegQueryValueExA(offer, "Description", nullptr, nullptr, reinterpret_cast<BYTE*>(description), &bytes);
                RegCloseKey(offer);
            }
            char programName[64] = {};
            const HRESULT result = make(name, programName);
            std::fprintf(output, "%s\t%s\t0x%08lX\t%s\n", name, description, static_cast<unsigned long>(result),
                         programName);
        }
        RegCloseKey(offers);
    }
    std::fclose(output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (argc > 3 && std::strcmp(argv[1], "list") != 0)) {
        std::fprintf(stderr, "usage: soft_synth_host register|unregister LIBRARY | list OUTPUT [CLASS...]\n");
        return 2;
    }
    CoInitialize(nullptr);
    int status = 2;
    if (std::strcmp(argv[1], "register") == 0)
        status = runEntryPoint(argv[2], "DllRegisterServer");
    else if (std::strcmp(argv[1], "unregister") == 0)
        status = runEntryPoint(argv[2], "DllUnregisterServer");
    else if (std::strcmp(argv[1], "list") == 0)
        status = listOffers(argv[2], argv + 3, argc - 3);
    CoUninitialize();
    return status;
}
