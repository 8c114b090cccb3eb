// Self-registration seen the way a host sees it afterwards: the library is
// loaded by path and its DllRegisterServer and DllUnregisterServer are
// called, as regsvr32 does; then the registry, the filter mapper (under Wine
// the platform's own, through both of its faces) and the soft-synth key are
// read back, and a filter is made with CoCreateInstance alone.
#include "filters_found.h"
#include "registry_catalogue.h"
#include "shown_boxes.h"
#ifdef _WIN32
#include "dialog_bot.h"
#endif
#include "test_paths.h"

#include <windows.h>
#include <objbase.h>
#include <dshow.h>
#include <olectl.h>
#include "compat/media_params.h"
#ifndef _WIN32
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::classIdText;
using testing_support::errorBox;
using testing_support::ShownBox;
using testing_support::ShownBoxes;

// The calling convention has to match the exported functions: on 32-bit Windows a mismatch would
// leave the stack unbalanced after the call.
typedef HRESULT(STDAPICALLTYPE* EntryPoint)();

// Three catalogued plug-ins and their page identifiers.
constexpr GUID echoFilter = {0xC9A00001, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0x01}};
constexpr GUID echoPage = {0xC9A00002, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0x02}};
// The first field rises from Echo (C9A00001) through Bass (C9A00003) to Idle (C9A00005), which is
// the order sorted() puts the filters in.
constexpr GUID bassFilter = {0xC9A00003, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0x03}};
constexpr GUID bassPage = {0xC9A00004, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0x04}};
constexpr GUID idleFilter = {0xC9A00005, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0x05}};
constexpr GUID idlePage = {0xC9A00006, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0x06}};
// A class of the faulting test server, which Echo's class is pointed at.
constexpr GUID faultingClass = {0xC9A000FF, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x90, 0x00, 0xFF}};
// Both the cleanup and ours() go by this list. A class used by a new test has to be added, or its
// keys stay in the registry and the mapper searches leave its filter out.
const GUID allClasses[] = {echoFilter, echoPage, bassFilter, bassPage, idleFilter, idlePage, faultingClass};

// Has to equal the library's caption to the letter; otherwise the progress window would be counted
// among the boxes.
constexpr char progressCaption[] = "Registering VST plug-ins...";

std::string softSynthKey(const GUID& filter) { return "Software\\CLASSES\\MfxSoftSynths\\" + classIdText(filter); }

// On 64-bit Windows the soft-synth list is one for hosts of both widths, and
// each description says the width of its plug-in: of its catalogue, here,
// where the plug-in file does not exist.
std::string widthTag() {
#ifdef _WIN32
    BOOL underWow64 = FALSE;
    const bool wide = sizeof(void*) == 8;
    return wide || (IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64) ? (wide ? " (64-bit)" : " (32-bit)")
                                                                                     : "";
#else
    return "";  // one width
#endif
}
std::string classKey(const GUID& id) { return "CLSID\\" + classIdText(id); }

// Also false for a key that exists but cannot be opened for reading.
bool keyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A value's bytes, or nothing when it is absent.
std::vector<BYTE> valueBytes(HKEY root, const std::string& path, const char* name, DWORD* type = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // A value longer than 512 bytes makes the query fail and so comes back like an absent one.
    BYTE data[512];
    DWORD bytes = sizeof data;
    // A null name reads the key's default value. On success bytes holds the stored length,
    // including a terminating zero if one was stored.
    LSTATUS status = RegQueryValueExA(key, name, nullptr, type, data, &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return {};
    return std::vector<BYTE>(data, data + bytes);
}

// Reads up to the first zero, or to the end if there is none. An absent value and an empty text
// both give "", so a test that must tell them apart uses valueBytes or keyExists.
std::string textValue(HKEY root, const std::string& path, const char* name) {
    std::vector<BYTE> bytes = valueBytes(root, path, name);
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), BYTE{0}));
}

// Children go first, because RegDeleteKeyA refuses a key that still has subkeys. A key that cannot
// be opened is passed over, so the cleanup may name keys that were never made.
void deleteTree(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char name[256];
    for (;;) {
        // Reset for each call, since RegEnumKeyExA replaces the buffer size with the length of the
        // name it returned.
        DWORD length = sizeof name;
        // The index stays 0: once the first child is deleted, the next one takes its place.
        // Counting upwards would skip every second child.
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string child = path + "\\" + name;
        deleteTree(root, child);
        // A child that could not be deleted would be listed at index 0 again and again, so the
        // loop gives up here.
        if (keyExists(root, child)) break;
    }
    RegCloseKey(key);
    RegDeleteKeyA(root, path.c_str());
}

std::string lowered(std::string text) {
    // The cast keeps letters outside ASCII from reaching tolower as negative numbers, which is
    // undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A filter as the filter mapper hands it back.
struct FoundFilter {
    GUID clsid;
    std::string name;
    // Lets EXPECT_EQ compare whole vectors of filters, by class identifier and exact name.
    bool operator==(const FoundFilter& other) const { return IsEqualGUID(clsid, other.clsid) && name == other.name; }
    // GoogleTest finds this by argument lookup and prints identifier and name when a comparison
    // fails, instead of raw bytes.
    friend void PrintTo(const FoundFilter& filter, std::ostream* out) {
        *out << "{" << classIdText(filter.clsid) << ", \"" << filter.name << "\"}";
    }
};

// The mapper also knows the filters installed on the machine; only those of these tests may count,
// or the results would differ from one system to another.
bool ours(const GUID& clsid) {
    return std::any_of(std::begin(allClasses), std::end(allClasses), [&](const GUID& id) { return IsEqualGUID(id, clsid); });
}

#ifdef _WIN32
std::string narrow(const WCHAR* wide) {
    char text[512] = {};
    // The length -1 makes the call convert the terminating zero too, so the returned string ends
    // where the wide one does.
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

// Our filters with an audio input pin of `inputMajor` and an audio output
// pin, of any merit, as IFilterMapper2 finds them.
std::vector<FoundFilter> foundBySecondFace(const GUID& inputMajor) {
    std::vector<FoundFilter> found;
    for (const testing_support::FilterFound& filter : testing_support::audioFiltersFound(inputMajor))
        if (ours(filter.clsid)) found.push_back({filter.clsid, filter.name});
    return found;
}

// The same question through the mapper's first face.
std::vector<FoundFilter> foundByFirstFace(const GUID& inputMajor) {
    std::vector<FoundFilter> found;
    IFilterMapper* mapper = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                reinterpret_cast<void**>(&mapper))))
        return found;
    IEnumRegFilters* filters = nullptr;
    // The older face takes single types instead of pairs in an array. The question is otherwise
    // the same: merit from 0, an input pin of the given type, not rendered, and an audio output
    // pin.
    if (SUCCEEDED(mapper->EnumMatchingFilters(&filters, 0, TRUE, inputMajor, GUID_NULL, FALSE, TRUE, MEDIATYPE_Audio,
                                              GUID_NULL)) &&
        filters) {
        REGFILTER* filter = nullptr;
        ULONG fetched = 0;
        while (filters->Next(1, &filter, &fetched) == S_OK && fetched == 1) {
            // The name is copied into a std::string here, before the record it is reached through
            // is freed.
            if (ours(filter->Clsid)) found.push_back({filter->Clsid, narrow(filter->Name)});
            CoTaskMemFree(filter);
        }
        filters->Release();
    }
    mapper->Release();
    return found;
}
#else
// The stand-in's mapper keeps the records it was given; these are the ones
// with an input pin of `inputMajor` and an audio output pin.
std::vector<FoundFilter> foundByMapper(const GUID& inputMajor) {
    std::vector<FoundFilter> found;
    for (const compat::RegisteredFilter& filter : compat::registeredFilters()) {
        // True when some pin of the given direction offers the major type. Input and output are
        // asked about separately, so different pins may answer, as in an ordinary filter.
        auto carries = [&](bool output, const GUID& major) {
            return std::any_of(filter.pins.begin(), filter.pins.end(), [&](const compat::RegisteredPin& pin) {
                return pin.output == output && std::any_of(pin.types.begin(), pin.types.end(), [&](const auto& type) {
                           return IsEqualGUID(type.major, major);
                       });
            });
        };
        if (ours(filter.clsid) && carries(false, inputMajor) && carries(true, MEDIATYPE_Audio))
            found.push_back({filter.clsid, filter.name});
    }
    return found;
}
#endif

// The order in which a mapper lists filters is not under test. Sorting by identifier text puts
// Echo before Bass, and the expected lists that hold both are written in that order.
std::vector<FoundFilter> sorted(std::vector<FoundFilter> filters) {
    std::sort(filters.begin(), filters.end(),
              [](const FoundFilter& a, const FoundFilter& b) { return classIdText(a.clsid) < classIdText(b.clsid); });
    return filters;
}

// Registrations outlive the process, so the fixture cleans the registry and the mapper before and
// after each test. A test first fills the catalogue, then calls load(), and only then an entry
// point, since load() is what finds those.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        // S_FALSE, for a thread already initialised, counts as success too and needs its own
        // CoUninitialize, which is why the outcome is remembered.
        comStarted = SUCCEEDED(CoInitialize(nullptr));
        // Clears what an interrupted earlier run may have left, so that leftovers cannot pass for
        // results.
        removeEverything();
    }

    void TearDown() override {
        if (library) {
            // Goes through run(), so an unregistration that does not return S_OK fails the test
            // even at this point.
            unregisterServer();
            FreeLibrary(library);
        }
        // Needed even after unregistering, which leaves soft-synth keys and the classes of bad
        // entries behind. It creates the filter mapper, so it has to come before CoUninitialize.
        removeEverything();
        if (comStarted) CoUninitialize();
    }

    // Echo (an effect whose name has underscores), Bass (a soft synth
    // without the prefix) and Idle (catalogued but not to be registered).
    void catalogueThree() {
        catalogue.add({"Echo", classIdText(echoFilter), classIdText(echoPage), "Echo_Tape_Delay", "C:\\VST\\echo.dll"});
        catalogue.setNumber("Echo", "registerAsPlug", 1);
        catalogue.add({"Bass", classIdText(bassFilter), classIdText(bassPage), "Bass Station", "C:\\VST\\bass.dll"});
        catalogue.setNumber("Bass", "registerAsPlug", 1);
        catalogue.setNumber("Bass", "registerAsSynth", 1);
        // Has no registerAsPlug value, which is what makes it the entry that registration passes
        // over.
        catalogue.add({"Idle", classIdText(idleFilter), classIdText(idlePage), "Idle", "C:\\VST\\idle.dll"});
    }

    void load() {
        library = LoadLibraryA(testing_support::productLibraryPath().c_str());
        ASSERT_NE(nullptr, library);
        registerEntry = reinterpret_cast<EntryPoint>(GetProcAddress(library, "DllRegisterServer"));
        unregisterEntry = reinterpret_cast<EntryPoint>(GetProcAddress(library, "DllUnregisterServer"));
        ASSERT_NE(nullptr, registerEntry);
        ASSERT_NE(nullptr, unregisterEntry);
    }

    // Runs an entry point and returns the boxes it showed (the progress
    // window left out: it is no box, though under Wine it is a dialog too).
    std::vector<ShownBox> run(EntryPoint entry, HRESULT expected = S_OK) {
        // Has to exist before the entry point runs, in order to catch the boxes shown during the
        // call.
        ShownBoxes shown;
        EXPECT_EQ(expected, entry());
        std::vector<ShownBox> boxes = shown.boxes();
        std::erase_if(boxes, [](const ShownBox& box) { return box.caption == progressCaption; });
        return boxes;
    }
    std::vector<ShownBox> registerServer() { return run(registerEntry); }
    std::vector<ShownBox> unregisterServer() { return run(unregisterEntry); }

    std::vector<FoundFilter> filtersFound(const GUID& inputMajor = MEDIATYPE_Audio) {
#ifdef _WIN32
        std::vector<FoundFilter> second = sorted(foundBySecondFace(inputMajor));
        // An EXPECT, because ASSERT can only be used in functions that return nothing.
        EXPECT_EQ(second, sorted(foundByFirstFace(inputMajor))) << "the mapper's two faces disagree";
        return second;
#else
        return sorted(foundByMapper(inputMajor));
#endif
    }

    void expectClass(const GUID& id, const std::string& description) {
        // Adds the class identifier to any failure below, since several classes go through the
        // same checks.
        SCOPED_TRACE(classIdText(id));
        const std::string server = classKey(id) + "\\InprocServer32";
        EXPECT_EQ(description, textValue(HKEY_CLASSES_ROOT, classKey(id), nullptr));
        DWORD type = 0;
        // Read as raw bytes, because the type and the terminating zero are checked too, and
        // textValue would drop both.
        std::vector<BYTE> path = valueBytes(HKEY_CLASSES_ROOT, server, nullptr, &type);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
        // Guards back(), which an empty vector does not allow.
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(0, path.back()) << "stored with its terminating zero";
        // Compared in lower case: Windows file names ignore case, so the registered path may
        // differ from the test's in that respect alone.
        EXPECT_EQ(lowered(testing_support::productLibraryPath()), lowered(textValue(HKEY_CLASSES_ROOT, server, nullptr)));
        EXPECT_EQ("Both", textValue(HKEY_CLASSES_ROOT, server, "ThreadingModel"));
    }

    void removeEverything() {
        IFilterMapper* mapper = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                       reinterpret_cast<void**>(&mapper)))) {
            // The results are ignored, since most of these classes have no filter registered at
            // this point and the call then fails harmlessly.
            for (const GUID& id : allClasses) mapper->UnregisterFilter(id);
            mapper->Release();
        }
        for (const GUID& id : allClasses) {
            deleteTree(HKEY_CLASSES_ROOT, classKey(id));
            deleteTree(HKEY_LOCAL_MACHINE, softSynthKey(id));
        }
    }

    testing_support::RegistryCatalogue catalogue;
    bool comStarted = false;
    HMODULE library = nullptr;
    EntryPoint registerEntry = nullptr;
    EntryPoint unregisterEntry = nullptr;
};

TEST_F(Registration, RegistersEveryMarkedEntryAsTwoClassesAFilterAndItsSoftSynth) {
    catalogueThree();
    load();
    EXPECT_EQ(std::vector<ShownBox>{}, registerServer());

    expectClass(echoFilter, "VST Echo_Tape_Delay");
    expectClass(echoPage, "VST Echo_Tape_Delay_P");
    expectClass(bassFilter, "VST Bass Station");
    expectClass(bassPage, "VST Bass Station_P");
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(idleFilter)));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(idlePage)));

    // Only the last underscore, the page's, is cut from the filter's name.
    const std::vector<FoundFilter> both = {{echoFilter, "VST Echo_Tape_Delay"}, {bassFilter, "VST Bass Station"}};
    EXPECT_EQ(both, filtersFound());
    EXPECT_EQ(std::vector<FoundFilter>{}, filtersFound(MEDIATYPE_Video));

    // Bass is offered to hosts as a soft synth, by its name alone (its
    // catalogue entry does not ask for the prefix); Echo is not.
    const std::string bassKey = softSynthKey(bassFilter);
    EXPECT_EQ("Bass Station" + widthTag(), textValue(HKEY_LOCAL_MACHINE, bassKey, "Description"));
    std::vector<BYTE> helpFile = valueBytes(HKEY_LOCAL_MACHINE, bassKey, "HelpFilePath");
    EXPECT_EQ(std::string("blah.hlp", 9), std::string(helpFile.begin(), helpFile.end()));
    DWORD type = 0;
    std::vector<BYTE> topic = valueBytes(HKEY_LOCAL_MACHINE, bassKey, "HelpFileTopic", &type);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0}), topic);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(echoFilter)));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(idleFilter)));

#ifndef _WIN32
    // The progress window listed each registered plug-in as it was reached,
    // in catalogue order (the stand-in's registry enumerates alphabetically).
    std::vector<compat::RecordedDialog> dialogs = compat::dialogs();
    auto progress = std::find_if(dialogs.begin(), dialogs.end(), [](const auto& d) { return d.templateId == 169; });
    ASSERT_NE(dialogs.end(), progress);
    EXPECT_TRUE(progress->modeless);
    EXPECT_FALSE(progress->hadOwner);
    EXPECT_TRUE(progress->destroyed);
    EXPECT_EQ((std::vector<std::string>{"Bass Station", "Echo_Tape_Delay"}), progress->listLines[1004]);
    EXPECT_EQ(1, progress->listSelections[1004]);
#endif
}

TEST_F(Registration, TheFilterMapperHoldsBothPinsWithTheirAudioTypeAndTheMeritThatKeepsItOutOfAutomaticGraphs) {
    catalogueThree();
    load();
    registerServer();
#ifdef _WIN32
    // Wine's mapper: our audio filters are found among those of merit 0 or
    // more, and none among filters of normal merit.
    const auto found = [](DWORD leastMerit) {
        std::vector<GUID> classes;
        for (const testing_support::FilterFound& filter : testing_support::audioFiltersFound(MEDIATYPE_Audio, leastMerit))
            if (ours(filter.clsid)) classes.push_back(filter.clsid);
        return classes;
    };
    EXPECT_FALSE(found(0).empty());
    EXPECT_TRUE(found(MERIT_NORMAL).empty());
#else
    std::vector<compat::RegisteredFilter> filters = compat::registeredFilters();
    auto echo = std::find_if(filters.begin(), filters.end(), [](const auto& f) { return IsEqualGUID(f.clsid, echoFilter); });
    ASSERT_NE(filters.end(), echo);
    EXPECT_EQ(0x00200000u, echo->merit);  // MERIT_DO_NOT_USE
    ASSERT_EQ(2u, echo->pins.size());
    struct Expected {
        const char* name;
        bool output;
        const char* connectsToPin;
    };
    for (Expected expected : {Expected{"Input", false, "Output"}, Expected{"Output", true, "Input"}}) {
        auto pin = std::find_if(echo->pins.begin(), echo->pins.end(), [&](const auto& p) { return p.name == expected.name; });
        ASSERT_NE(echo->pins.end(), pin) << expected.name;
        EXPECT_EQ(expected.output, pin->output) << expected.name;
        EXPECT_FALSE(pin->rendered || pin->zero || pin->many) << expected.name;
        EXPECT_TRUE(IsEqualGUID(CLSID_NULL, pin->connectsToFilter)) << expected.name;
        EXPECT_EQ(expected.connectsToPin, pin->connectsToPin);
        ASSERT_EQ(1u, pin->types.size()) << expected.name;
        EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Audio, pin->types[0].major));
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, pin->types[0].sub));
    }
#endif
}

TEST_F(Registration, ARegisteredFilterIsMadeByCoCreateInstanceAloneWithItsClassAndPins) {
    catalogueThree();
    load();
    registerServer();
    IBaseFilter* filter = nullptr;
    // Only the class identifier is given; COM finds the library through the InprocServer32 path
    // that registration wrote.
    ASSERT_EQ(S_OK, CoCreateInstance(echoFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              reinterpret_cast<void**>(&filter)));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(echoFilter, clsid));
    for (const WCHAR* name : {OLESTR("Input"), OLESTR("Output")}) {
        IPin* pin = nullptr;
        EXPECT_EQ(S_OK, filter->FindPin(name, &pin));
        // FindPin hands out a reference. It is given back here so that it cannot keep the filter
        // alive when its last Release is checked.
        if (pin) pin->Release();
    }
    // Zero shows that nothing else, the library included, still holds the filter.
    EXPECT_EQ(0u, filter->Release());
    // Asks COM to let go of its own hold on the library, apart from the one load() took and
    // TearDown gives back.
    CoFreeUnusedLibraries();
}

// A host that registers again (after the wizard changed the catalogue)
// while it still holds a filter and a class object of the library: both
// keep working from the entry they were made from, and the new catalogue
// counts for what is made afterwards.
TEST_F(Registration, RegisteringAgainWhileAFilterAndAFactoryAreAliveLeavesThemTheirEntries) {
    // Points at a real test plug-in, and marks the entry as an effect, not a synth, which the
    // check for IMediaParams below relies on.
    catalogue.add({"Pass", classIdText(echoFilter), classIdText(echoPage), "Pass Through", testing_support::pluginPath("passthrough")});
    catalogue.setNumber("Pass", "registerAsPlug", 1);
    catalogue.setNumber("Pass", "registerAsSynth", 0);
    load();
    registerServer();
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(echoFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(echoFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));

    // Added while the filter and the factory are alive, so the next registration has to read a
    // catalogue that differs from the one they were made from.
    catalogue.add({"Bass", classIdText(bassFilter), classIdText(bassPage), "Bass Station", testing_support::pluginPath("passthrough")});
    catalogue.setNumber("Bass", "registerAsPlug", 1);
    EXPECT_EQ(std::vector<ShownBox>{}, registerServer());
    EXPECT_EQ((std::vector<FoundFilter>{{echoFilter, "VST Pass Through"}, {bassFilter, "VST Bass Station"}}),
              filtersFound());

    // The live filter still answers from its entry: its page, and the
    // faces of an effect.
    ISpecifyPropertyPages* pages = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
    CAUUID pageList{};
    ASSERT_EQ(S_OK, pages->GetPages(&pageList));
    ASSERT_EQ(1u, pageList.cElems);
    EXPECT_TRUE(IsEqualGUID(echoPage, pageList.pElems[0])) << classIdText(pageList.pElems[0]);
    // GetPages allocates the list, and the caller has to free it.
    CoTaskMemFree(pageList.pElems);
    pages->Release();
    IMediaParams* parameters = nullptr;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
    if (parameters) parameters->Release();

    // The class object made before makes filters of its entry still.
    IBaseFilter* second = nullptr;
    // Made by the factory from before the second registration, not through a new lookup, so this
    // tests the entry which the factory kept.
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&second)));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, second->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualGUID(echoFilter, clsid));
    EXPECT_EQ(0u, second->Release());
    factory->Release();
    // Every object is released before the library can be unloaded; a later Release would call into
    // code that is gone.
    EXPECT_EQ(0u, filter->Release());
    CoFreeUnusedLibraries();
}

// A host may ask any filter it holds to register or unregister itself
// through IAMovieSetup: each filter acts for its own class and name, also
// after self-registration left off at another entry.
TEST_F(Registration, ALiveFilterRegistersAndUnregistersItsOwnClassThroughIAMovieSetup) {
    for (const char* key : {"Pass", "Bass"}) {
        const bool pass = key[0] == 'P';
        catalogue.add({key, classIdText(pass ? echoFilter : bassFilter), classIdText(pass ? echoPage : bassPage),
                       pass ? "Pass Through" : "Bass Station", testing_support::pluginPath("passthrough")});
        catalogue.setNumber(key, "registerAsPlug", 1);
        catalogue.setNumber(key, "registerAsSynth", 0);
    }
    load();
    registerServer();
    const FoundFilter pass = {echoFilter, "VST Pass Through"};
    const FoundFilter bass = {bassFilter, "VST Bass Station"};
    ASSERT_EQ((std::vector<FoundFilter>{pass, bass}), filtersFound());

    for (const auto& [own, other] : {std::pair{pass, bass}, std::pair{bass, pass}}) {
        SCOPED_TRACE(own.name);
        IAMovieSetup* setup = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(own.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                                         reinterpret_cast<void**>(&setup)));
        EXPECT_EQ(S_OK, setup->Unregister());
        EXPECT_EQ(std::vector<FoundFilter>{other}, filtersFound());
        EXPECT_EQ(S_OK, setup->Register());
        EXPECT_EQ((std::vector<FoundFilter>{pass, bass}), filtersFound());
        EXPECT_EQ(0u, setup->Release());
    }
    CoFreeUnusedLibraries();
}

TEST_F(Registration, SwitchingRegisterAsSynthWritesOrRemovesTheSoftSynthKeyWithTheRightDescription) {
    catalogueThree();
    catalogue.setNumber("Bass", "addVstPrefix", 1);
    load();
    registerServer();
    EXPECT_EQ("VST Bass Station" + widthTag(), textValue(HKEY_LOCAL_MACHINE, softSynthKey(bassFilter), "Description"));

    // Registration re-reads the catalogue, so a changed entry counts at once.
    catalogue.setNumber("Bass", "registerAsSynth", 0);
    registerServer();
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(bassFilter)));
    catalogue.setNumber("Echo", "registerAsSynth", 1);
    registerServer();
    EXPECT_EQ("Echo_Tape_Delay" + widthTag(), textValue(HKEY_LOCAL_MACHINE, softSynthKey(echoFilter), "Description"));

    // A name too long for the description is cut, so that the width still fits.
    const std::string longName(70, 'n');
    catalogue.setString("Echo", "FullName", longName);
    catalogue.setNumber("Echo", "addVstPrefix", 1);
    registerServer();
    const std::string cut = "VST " + longName.substr(0, 63 - 4 - widthTag().size()) + widthTag();
    EXPECT_EQ(cut, textValue(HKEY_LOCAL_MACHINE, softSynthKey(echoFilter), "Description"));
}

TEST_F(Registration, UnregistrationRemovesEveryEntrysClassesAndFiltersAndASecondRunIsSilent) {
    catalogueThree();
    load();
    registerServer();
    // Idle's classes, as an earlier registration may have left them: they go
    // too, although Idle is not marked for registration.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, (classKey(idleFilter) + "\\InprocServer32").c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);

    EXPECT_EQ(std::vector<ShownBox>{}, unregisterServer());
    for (const GUID& id : allClasses) EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(id))) << classIdText(id);
    EXPECT_EQ(std::vector<FoundFilter>{}, filtersFound());
    // The soft-synth offer goes too: hosts would list an instrument they
    // can no longer make.
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(bassFilter)));

    EXPECT_EQ(std::vector<ShownBox>{}, unregisterServer());
}

// Creates the key and any missing parents, so it can prepare a class before registration has
// written anything.
void setDefaultValue(HKEY root, const std::string& path, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size includes the terminating zero, as the registry expects for text.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

TEST_F(Registration, AFilterThatFaultsWhileItIsMadeIsNamedInTheSeriousErrorDialogAndTheNextEntryIsRegistered) {
    catalogueThree();
    // Bass (the first entry the registry lists) has its class treated as a
    // class of the faulting server, so making Bass's filter faults there.
    setDefaultValue(HKEY_CLASSES_ROOT, classKey(faultingClass) + "\\InprocServer32",
                    testing_support::pluginPath("faulting_server"));
    setDefaultValue(HKEY_CLASSES_ROOT, classKey(bassFilter) + "\\TreatAs", classIdText(faultingClass));
    load();
#ifdef _WIN32
    testing_support::DialogBot bot;
    EXPECT_EQ(SELFREG_E_CLASS, registerEntry());
    std::vector<testing_support::SeenWindow> seen = bot.seen();
    std::erase_if(seen, [](const auto& window) { return window.caption == progressCaption; });
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("Ambrelink: Serious error", seen[0].caption);
    EXPECT_EQ("Bass Station", seen[0].textOf(1001));
#else
    compat::clearRecordedWindows();
    EXPECT_EQ(SELFREG_E_CLASS, registerEntry());
    std::vector<compat::RecordedDialog> dialogs = compat::dialogs();
    std::erase_if(dialogs, [](const auto& dialog) { return dialog.templateId == 169; });
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(168u, dialogs[0].templateId);
    EXPECT_EQ("Bass Station", dialogs[0].items[1001]);
#endif
    // Bass keeps its classes but gets no filter registration and no
    // soft-synth entry; Echo, next in the catalogue, is registered in full.
    expectClass(bassPage, "VST Bass Station_P");
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(bassFilter)));
    EXPECT_EQ((std::vector<FoundFilter>{{echoFilter, "VST Echo_Tape_Delay"}}), filtersFound());
}

TEST_F(Registration, AnEmptyCatalogueIsReportedAndNothingIsRegistered) {
    // The catalogue's key exists but lists no plug-in.
    catalogue.createEmptyKey();
    load();
    // registerServer() also expects S_OK here: the abort is told to the user in the box, not to
    // the caller in the result.
    EXPECT_EQ((std::vector<ShownBox>{errorBox("Ambrelink 3.0 Error",
                                              "Couldn't find configuration data. Registration aborting.")}),
              registerServer());
    EXPECT_EQ(std::vector<FoundFilter>{}, filtersFound());
    EXPECT_EQ(std::vector<ShownBox>{}, unregisterServer());
}

TEST_F(Registration, EntriesMarkedBadAreNeitherRegisteredNorUnregistered) {
    catalogueThree();
    catalogue.setNumber("Echo", "isBad", 1);
    load();
    registerServer();
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(echoFilter)));
    EXPECT_EQ((std::vector<FoundFilter>{{bassFilter, "VST Bass Station"}}), filtersFound());

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, classKey(echoFilter).c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    unregisterServer();
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, classKey(echoFilter)));
}

#ifndef _WIN32
// The lines the progress window listed during the last registration.
std::vector<std::string> progressLines() {
    std::vector<compat::RecordedDialog> dialogs = compat::dialogs();
    for (auto dialog = dialogs.rbegin(); dialog != dialogs.rend(); ++dialog)
        if (dialog->templateId == 169) return dialog->listLines[1004];
    return {};
}
#endif

// An entry whose filter or page identifier is missing or is no class
// identifier would register CLSID_NULL: it is skipped, the progress list
// says why, and registration reports the failure after the others.
TEST_F(Registration, AnEntryWithoutValidClassIdentifiersIsSkippedAndReportedAndTheOthersAreRegistered) {
    catalogueThree();
    catalogue.setString("Echo", "clsidPlug", "not a class identifier");
    catalogue.setNumber("Echo", "registerAsSynth", 1);
    catalogue.add({"Bare", "", classIdText(idlePage), "No Identifier", "C:\\VST\\bare.dll"});
    catalogue.setNumber("Bare", "registerAsPlug", 1);
    catalogue.setNumber("Bare", "registerAsSynth", 1);
    load();
    EXPECT_EQ(std::vector<ShownBox>{}, run(registerEntry, SELFREG_E_CLASS));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(GUID_NULL)));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(echoPage)));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(GUID_NULL)));
    expectClass(bassFilter, "VST Bass Station");
    EXPECT_EQ((std::vector<FoundFilter>{{bassFilter, "VST Bass Station"}}), filtersFound());
#ifndef _WIN32
    const std::string why = ": not registered: its clsidPlug or clsidProps is missing or no class identifier";
    EXPECT_EQ((std::vector<std::string>{"No Identifier" + why, "Bass Station", "Echo_Tape_Delay" + why}),
              progressLines());
#endif
    // Unregistration leaves CLSID_NULL alone too, whoever holds it.
    setDefaultValue(HKEY_CLASSES_ROOT, classKey(GUID_NULL), "someone else's");
    unregisterServer();
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, classKey(GUID_NULL)));
    deleteTree(HKEY_CLASSES_ROOT, classKey(GUID_NULL));
}


// A class key under which the registry refuses registration its server
// key: a volatile key (one that goes with the next restart) takes no
// lasting sub-key. The entry is not registered, registration does not
// answer S_OK, and the entries after it are registered all the same.
TEST_F(Registration, AClassThatCannotBeWrittenFailsRegistrationAfterTheOtherEntriesAreRegistered) {
    catalogueThree();
    HKEY key = nullptr;
    for (const auto& [path, options] : {std::pair{std::string("CLSID"), REG_OPTION_NON_VOLATILE},
                                        std::pair{classKey(bassFilter), REG_OPTION_VOLATILE}}) {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
        RegCloseKey(key);
    }
    load();
#ifndef _WIN32
    compat::clearRecordedWindows();
#endif
    const HRESULT refused = HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE);
    EXPECT_EQ(std::vector<ShownBox>{}, run(registerEntry, refused));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(bassFilter) + "\\InprocServer32"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(bassFilter)));
    expectClass(echoFilter, "VST Echo_Tape_Delay");
    EXPECT_EQ((std::vector<FoundFilter>{{echoFilter, "VST Echo_Tape_Delay"}}), filtersFound());
#ifndef _WIN32
    EXPECT_EQ((std::vector<std::string>{"Bass Station", "Bass Station: registration failed (0x800703FD)",
                                        "Echo_Tape_Delay"}),
              progressLines());
#endif
}

#ifdef _WIN32
// The library in a folder whose name the ANSI code page cannot hold: its
// classes would name a path that is no file. Registration refuses with its
// box and registers nothing.
TEST_F(Registration, ALibraryWhosePathTheCodePageCannotHoldRefusesToRegister) {
    catalogueThree();
    WCHAR folder[MAX_PATH] = {};
    MultiByteToWideChar(CP_UTF8, 0, testing_support::buildPath("tests/server/\xD0\x9F\xD1\x83\xD1\x82\xD0\xB8").c_str(), -1,
                        folder, MAX_PATH);  // ".../Пути"
    BOOL substituted = FALSE;
    char ansi[MAX_PATH * 2];
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder, -1, ansi, sizeof ansi, nullptr, &substituted);
    if (!substituted) GTEST_SKIP() << "this code page holds Cyrillic letters";
    std::wstring copy = std::wstring(folder) + L"\\ambrelink.dll";
    CreateDirectoryW(folder, nullptr);
    WCHAR original[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, testing_support::productLibraryPath().c_str(), -1, original, MAX_PATH);
    ASSERT_TRUE(CopyFileW(original, copy.c_str(), FALSE));
    HMODULE moved = LoadLibraryW(copy.c_str());
    ASSERT_NE(nullptr, moved);
    auto entry = reinterpret_cast<EntryPoint>(GetProcAddress(moved, "DllRegisterServer"));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ((std::vector<ShownBox>{errorBox("Ambrelink 3.0 Error",
                                              "The library's own path has characters that this Windows code page "
                                              "cannot hold. Move the library to a folder whose path has none. "
                                              "Registration aborting.")}),
              run(entry, SELFREG_E_CLASS));
    for (const GUID& id : {echoFilter, echoPage, bassFilter, bassPage})
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, classKey(id))) << classIdText(id);
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, softSynthKey(bassFilter)));
    FreeLibrary(moved);
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder);
}
#endif

}  // namespace
