// Both widths' libraries registered on one 64-bit system, as the setup
// program leaves them. The hosts' soft-synth list is one for 32-bit and
// 64-bit hosts, so every instrument in it must be one that hosts of both
// widths can make, from either width's catalogue; unregistering one
// library leaves the other width's hosts all their instruments, and
// unregistering both leaves no offer behind. A host of each width is a
// process of its own (soft_synth_host of each build).
#ifdef AMBRELINK_OTHER_WIDTH_DIR
#include "registry_catalogue.h"
#include "test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::classIdText;

// Sine of the 32-bit catalogue, Sine of the 64-bit one, and the 32-bit Sine
// again in the 64-bit catalogue (its tool runs it in the bridge).
constexpr GUID sine32Filter = {0xC9A10001, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x01}};
constexpr GUID sine32Page = {0xC9A10002, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x02}};
constexpr GUID sine64Filter = {0xC9A10003, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x03}};
constexpr GUID sine64Page = {0xC9A10004, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x04}};
constexpr GUID sine32AgainFilter = {0xC9A10005, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x05}};
constexpr GUID sine32AgainPage = {0xC9A10006, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x06}};
// An instrument one width's tool adds later, and removes again.
constexpr GUID lateFilter = {0xC9A10007, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x07}};
constexpr GUID latePage = {0xC9A10008, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x08}};
// An effect, and an instrument with a name too long for a description.
constexpr GUID effectFilter = {0xC9A10009, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x09}};
constexpr GUID effectPage = {0xC9A1000A, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x0A}};
constexpr GUID longFilter = {0xC9A1000B, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x0B}};
constexpr GUID longPage = {0xC9A1000C, 0x51E2, 0x4B7A, {0x8D, 0x10, 0x2F, 0x6A, 0x11, 0x91, 0x00, 0x0C}};
const GUID allClasses[] = {sine32Filter, sine32Page, sine64Filter, sine64Page, sine32AgainFilter, sine32AgainPage,
                           lateFilter,   latePage,   effectFilter, effectPage, longFilter,        longPage,
                           GUID_NULL};

constexpr DWORD hostMilliseconds = 60000;  // a run takes a second or two

// An offer as a host of one width found it: its description, and what
// making it answered (0 when the filter was made and named the sine's first
// program, which it can only while the plug-in runs).
struct Offer {
    std::string description;
    std::string result;
    bool operator==(const Offer& other) const { return description == other.description && result == other.result; }
    friend void PrintTo(const Offer& offer, std::ostream* out) {
        *out << "{\"" << offer.description << "\", " << offer.result << "}";
    }
};
using Offers = std::map<std::string, Offer>;  // by class

bool ours(const std::string& idText) {
    for (const GUID& id : allClasses)
        if (classIdText(id) == idText) return true;
    return false;
}

std::string otherBuildPath(const std::string& relative) {
    std::string path = std::string(AMBRELINK_OTHER_WIDTH_DIR) + "/" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

struct Width {
    int bits;
    std::string host;
    std::string library;
    std::string catalogueTool;
};

// One of the two libraries: this build's or the other's.
enum class Library { mine, other };
void PrintTo(Library library, std::ostream* out) { *out << (library == Library::mine ? "own" : "other"); }

class TwoWidthRegistration : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override {
        BOOL wow64 = FALSE;
        if (sizeof(void*) != 8 && !(IsWow64Process(GetCurrentProcess(), &wow64) && wow64))
            GTEST_SKIP() << "one width on this system";
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(other.library.c_str())) << other.library;
        removeEverything();
        // Effects are left out: only instruments are offered to hosts.
        addSine(catalogue32, "Sine32", sine32Filter, sine32Page, 32);
        addSine(catalogue64, "Sine64", sine64Filter, sine64Page, 64);
        addSine(catalogue64, "Sine32Again", sine32AgainFilter, sine32AgainPage, 32);
    }

    void TearDown() override {
        if (IsSkipped()) return;
        run(mine, "unregister", mine.library);
        run(other, "unregister", other.library);
        removeEverything();
    }

    void addSine(testing_support::RegistryCatalogue& catalogue, const std::string& name, const GUID& filter,
                 const GUID& page, int pluginBits) {
        const bool minePlugin = pluginBits == mine.bits;
        const std::string path = minePlugin ? testing_support::pluginPath("sine") : testing_support::otherWidthPluginPath("sine");
        catalogue.add({name, classIdText(filter), classIdText(page), "Sine", path});
        catalogue.setNumber(name, "registerAsPlug", 1);
        catalogue.setNumber(name, "registerAsSynth", 1);
        catalogue.setNumber(name, "addVstPrefix", 1);
    }

    // Runs a host of the width; its exit status.
    DWORD run(const Width& width, const std::string& command, const std::string& argument,
              const std::vector<std::string>& more = {}) {
        return run(width.host, command, argument, more);
    }
    DWORD run(const std::string& program, const std::string& command, const std::string& argument,
              const std::vector<std::string>& more = {}) {
        std::string line = "\"" + program + "\" " + command + " \"" + argument + "\"";
        for (const std::string& word : more) line += " " + word;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start " << line;
            return ~DWORD{0};
        }
        const DWORD waited = WaitForSingleObject(process.hProcess, hostMilliseconds);
        if (waited == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_NE(WAIT_TIMEOUT, waited) << line << " hung";
        return exitCode;
    }

    void registerLibrary(const Width& width) { EXPECT_EQ(0u, run(width, "register", width.library)) << width.bits; }
    void unregisterLibrary(const Width& width) { EXPECT_EQ(0u, run(width, "unregister", width.library)) << width.bits; }

    // Our offers as the host of the width lists them, each made by it.
    Offers offersFor(const Width& width) {
        // A file of this call's own: the test's cases run at once, each in a
        // Wine prefix of its own but in the same build folder.
        const std::string output = testing_support::newBuildFile("tests/server/offers" + std::to_string(width.bits));
        // Only this test's classes are made: an offer another run left in the
        // prefix is none of its business.
        std::vector<std::string> classes;
        for (const GUID& id : allClasses) classes.push_back(classIdText(id));
        EXPECT_EQ(0u, run(width, "list", output, classes));
        Offers offers;
        std::ifstream file(output);
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string id, description, result, programName;
            std::getline(fields, id, '\t');
            std::getline(fields, description, '\t');
            std::getline(fields, result, '\t');
            std::getline(fields, programName, '\t');
            if (!ours(id)) continue;
            // Made, and its program name shows that its plug-in runs.
            if (result == "0x00000000" && programName != "Sine") result = "made, its first program \"" + programName + "\"";
            offers[id] = {description, result};
        }
        DeleteFileA(output.c_str());
        return offers;
    }

    // Whether the view of the width registers the class at all.
    static bool classRegistered(const GUID& id, int bits) {
        HKEY key = nullptr;
        const REGSAM view = bits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + classIdText(id)).c_str(), 0, KEY_READ | view, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    const Width& library(Library which) const { return which == Library::mine ? mine : other; }
    testing_support::RegistryCatalogue& catalogueOf(const Width& width) {
        return width.bits == 32 ? catalogue32 : catalogue64;
    }

    void removeEverything() {
        for (const GUID& id : allClasses) {
            const std::string idText = classIdText(id);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\MfxSoftSynths\\" + idText).c_str());
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\MfxSoftSynths\\" + idText).c_str());
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
                HKEY classes = nullptr;
                if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS | view, &classes) != ERROR_SUCCESS) continue;
                RegDeleteTreeA(classes, idText.c_str());
                RegCloseKey(classes);
            }
        }
    }

    const int ownBits = sizeof(void*) == 8 ? 64 : 32;
    const Width mine{ownBits, testing_support::buildPath("tests/server/soft_synth_host.exe"),
                     testing_support::productLibraryPath(), testing_support::buildPath("tools/ambrelink-catalog.exe")};
    const Width other{96 - ownBits, otherBuildPath("tests/server/soft_synth_host.exe"),
                      otherBuildPath("src/ambrelink.dll"), otherBuildPath("tools/ambrelink-catalog.exe")};
    testing_support::RegistryCatalogue catalogue32{KEY_WOW64_32KEY};
    testing_support::RegistryCatalogue catalogue64{KEY_WOW64_64KEY};
};

TEST_P(TwoWidthRegistration, EveryOfferIsAnInstrumentHostsOfBothWidthsMakeUntilBothLibrariesAreUnregistered) {
    registerLibrary(mine);
    registerLibrary(other);
    // One offer per plug-in file, each named for its plug-in's width.
    const Offers all = {{classIdText(sine32Filter), {"VST Sine (32-bit)", "0x00000000"}},
                        {classIdText(sine64Filter), {"VST Sine (64-bit)", "0x00000000"}}};
    EXPECT_EQ(all, offersFor(mine)) << "the " << mine.bits << "-bit host";
    EXPECT_EQ(all, offersFor(other)) << "the " << other.bits << "-bit host";

    // One library gone: the remaining width's hosts still make every offer.
    const Width& gone = library(GetParam());
    const Width& staying = GetParam() == Library::mine ? other : mine;
    unregisterLibrary(gone);
    EXPECT_EQ(all, offersFor(staying)) << "the " << staying.bits << "-bit host, the other library unregistered";

    unregisterLibrary(staying);
    EXPECT_EQ(Offers{}, offersFor(mine));
    EXPECT_EQ(Offers{}, offersFor(other));
}

// One width's catalogue tool adds an instrument, and later removes it, while
// the other width's library stays registered: the tool registers only its
// own width's library, after adding to its own catalogue (the entry is
// written here as the tool writes it, and the library registered as the
// tool does), and around the removal (the tool itself).
TEST_P(TwoWidthRegistration, AnInstrumentOneWidthAddsIsMadeByHostsOfBothAndLeavesNoClassWhenRemoved) {
    registerLibrary(mine);
    registerLibrary(other);
    const Width& changing = library(GetParam());
    addSine(catalogueOf(changing), "Late", lateFilter, latePage, changing.bits);
    registerLibrary(changing);
    Offers withLate = {{classIdText(sine32Filter), {"VST Sine (32-bit)", "0x00000000"}},
                       {classIdText(sine64Filter), {"VST Sine (64-bit)", "0x00000000"}},
                       {classIdText(lateFilter), {"VST Sine (" + std::to_string(changing.bits) + "-bit)", "0x00000000"}}};
    EXPECT_EQ(withLate, offersFor(mine)) << "the " << mine.bits << "-bit host";
    EXPECT_EQ(withLate, offersFor(other)) << "the " << other.bits << "-bit host";

    // The width's own catalogue tool removes it.
    EXPECT_EQ(0u, run(changing.catalogueTool, "remove", "Late\" --library \"" + changing.library));
    withLate.erase(classIdText(lateFilter));
    EXPECT_EQ(withLate, offersFor(mine)) << "the " << mine.bits << "-bit host";
    EXPECT_EQ(withLate, offersFor(other)) << "the " << other.bits << "-bit host";
    for (int bits : {32, 64})
        for (const GUID& id : {lateFilter, latePage})
            EXPECT_FALSE(classRegistered(id, bits)) << classIdText(id) << " in the " << bits << "-bit view";
}

// One width's catalogue also holds an effect, an instrument whose class
// identifier does not parse and one whose name does not fit a description.
// The other width's library makes no class of the effect or of the broken
// entry, and offers the long one under its name cut to fit, width and all.
TEST_P(TwoWidthRegistration, EffectsAndBrokenEntriesOfACatalogueAreNoOffersAndLongNamesAreCut) {
    const Width& holder = library(GetParam());
    const Width& reader = GetParam() == Library::mine ? other : mine;
    testing_support::RegistryCatalogue& catalogue = catalogueOf(holder);
    const std::string plugin = holder.bits == mine.bits ? testing_support::pluginPath("sine")
                                                        : testing_support::otherWidthPluginPath("sine");
    catalogue.add({"Effect", classIdText(effectFilter), classIdText(effectPage), "Effect", plugin});
    catalogue.setNumber("Effect", "registerAsPlug", 1);
    catalogue.add({"BadId", "{not a class}", "{C9A1000D-51E2-4B7A-8D10-2F6A1191000D}", "BadId", plugin});
    catalogue.setNumber("BadId", "registerAsPlug", 1);
    catalogue.setNumber("BadId", "registerAsSynth", 1);
    const std::string longName(70, 'L');
    catalogue.add({"Long", classIdText(longFilter), classIdText(longPage), longName, plugin});
    catalogue.setNumber("Long", "registerAsPlug", 1);
    catalogue.setNumber("Long", "registerAsSynth", 1);
    catalogue.setNumber("Long", "addVstPrefix", 1);
    registerLibrary(reader);
    run(holder, "register", holder.library);  // answers the broken entry with a failure

    const std::string width = " (" + std::to_string(holder.bits) + "-bit)";
    const Offers expected = {{classIdText(sine32Filter), {"VST Sine (32-bit)", "0x00000000"}},
                             {classIdText(sine64Filter), {"VST Sine (64-bit)", "0x00000000"}},
                             {classIdText(longFilter), {"VST " + longName.substr(0, 59 - width.size()) + width, "0x00000000"}}};
    EXPECT_EQ(expected, offersFor(mine)) << "the " << mine.bits << "-bit host";
    EXPECT_EQ(expected, offersFor(other)) << "the " << other.bits << "-bit host";
    EXPECT_TRUE(classRegistered(effectFilter, holder.bits));
    EXPECT_FALSE(classRegistered(effectFilter, reader.bits));
    EXPECT_FALSE(classRegistered(effectPage, reader.bits));
    EXPECT_FALSE(classRegistered(GUID_NULL, reader.bits));
}

INSTANTIATE_TEST_SUITE_P(EitherLibrary, TwoWidthRegistration, ::testing::Values(Library::mine, Library::other),
                         [](const auto& info) { return info.param == Library::mine ? "Own" : "Other"; });

}  // namespace
#endif
