// The built ambrelink-catalog program, run as a user runs it: its command
// line, and the whole way from a plug-in file to audio through a registered
// filter (add, list, ambrelink-host --clsid, remove), natively in a registry
// file shared by the programs and under Wine in the prefix's registry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "registry_catalogue.h"
#include "run_program.h"
#include "test_paths.h"
#include "wav_bytes.h"

using namespace tools_test;

namespace {

// Starts the built programs as child processes and judges them by exit code, printed text and the
// audio files they leave. The fixture gives each test a catalogue of its own, which the catalogue
// tool and the host reach through the registry; natively an environment variable inherited by the
// children names the registry file. A typical test adds or scans plug-ins, reads the table that
// list prints, takes a class identifier from the output and hands it to the host. The tool exits
// with 2 for a wrong command line and with 1 for a command that failed.
std::string catalogProgramPath() {
#ifdef _WIN32
    return testing_support::buildPath("tools/ambrelink-catalog.exe");
#else
    return testing_support::buildPath("tools/ambrelink-catalog");
#endif
}

ProgramRun catalog(const std::vector<std::string>& arguments) { return runProgram(catalogProgramPath(), arguments); }

// The filter class an `add` reported.
std::string addedClass(const std::string& output) {
    // Holds positions in output, which outlives it here. The result is a copy of the braces and
    // the 36 characters between them, or an empty string when nothing matched, so callers check it
    // before use.
    std::smatch found;
    static const std::regex filter("filter (\\{[0-9A-F-]{36}\\})");
    return std::regex_search(output, found, filter) ? found[1].str() : std::string();
}

// Counts line ends, so a last line without one would not be included.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(CatalogCommandLine, EveryCommandHasHelpAndUsageErrorsSayWhatIsWrong) {
    for (const char* command : {"add", "scan", "list", "remove", "register", "unregister", "probe"}) {
        // The help text is looked for together with the command's name, so general help printed in
        // its place would not pass.
        ProgramRun help = catalog({command, "--help"});
        EXPECT_EQ(0, help.exitCode) << command;
        EXPECT_NE(std::string::npos, help.output.find(std::string("usage: ambrelink-catalog ") + command)) << help.output;
    }
    ProgramRun overview = catalog({"--help"});
    EXPECT_EQ(0, overview.exitCode);
    EXPECT_NE(std::string::npos, overview.output.find("administrator rights")) << overview.output;

    struct Wrong {
        std::vector<std::string> arguments;
        const char* says;
    };
    // Each row pairs a command line with the complaint expected. The file a.so need not exist,
    // because the messages wanted are about the arguments and not about the file.
    const Wrong wrong[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"add"}, "add needs one plug-in file"},
        {{"add", "a.so", "b.so"}, "add needs one plug-in file"},
        {{"add", "a.so", "--synth", "--effect"}, "give only one of --synth and --effect"},
        {{"add", "a.so", "--timeout", "0"}, "--timeout takes seconds from 1"},
        {{"add", "a.so", "--name"}, "--name needs a value"},
        {{"list", "extra"}, "list takes no arguments"},
        {{"list", "--timeout", "5"}, "list has no option '--timeout'"},
        {{"remove"}, "remove needs the name or class identifier of one entry"},
    };
    for (const Wrong& w : wrong) {
        ProgramRun run = catalog(w.arguments);
        // Exit code 2 sets a usage error apart from a command that was understood but failed,
        // which gives 1 in the tests below.
        EXPECT_EQ(2, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(std::string("ambrelink-catalog: ") + w.says)) << run.output;
    }
}

class CatalogProgram : public testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // The programs share one registry through this file.
        registryFile = testing_support::buildPath("tests/tools/catalog_" + testName() + ".registry");
        // A run that was broken off may have left its file, and its entries would appear in this
        // test.
        std::remove(registryFile.c_str());
        // Has to be set before the first program starts, since a child gets a copy of the
        // environment as it is at that moment.
        setenv("AMBRELINK_REGISTRY", registryFile.c_str(), 1);
#endif
    }
    void TearDown() override {
        // Whatever a test left registered goes; the catalogue goes with
        // `catalogue` (under Wine) or with the registry file.
        catalog({"unregister"});
#ifndef _WIN32
        // Comes after the unregister above, which still needs the variable to find this test's
        // registry.
        unsetenv("AMBRELINK_REGISTRY");
        std::remove(registryFile.c_str());
#endif
    }

    // Works while a test is running, SetUp and TearDown included; outside one current_test_info()
    // is null.
    static std::string testName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // The test's name is part of the path, so two tests that both ask for in.wav do not overwrite
    // each other's file.
    static std::string scratch(const std::string& name) {
        return testing_support::buildPath("tests/tools/catalog_" + testName() + "_" + name);
    }

    testing_support::RegistryCatalogue catalogue;  // starts and ends without a catalogue
    std::string registryFile;
};

TEST_F(CatalogProgram, AnAddedPluginIsRegisteredAndAHostMakesItWithCoCreateInstanceAlone) {
    ProgramRun add = catalog({"add", testing_support::pluginPath("passthrough"), "--name", "Pass Through"});
    ASSERT_EQ(0, add.exitCode) << add.output;
    EXPECT_NE(std::string::npos, add.output.find("registered 1 plug-in")) << add.output;
    const std::string clsid = addedClass(add.output);
    ASSERT_FALSE(clsid.empty()) << add.output;

    ProgramRun list = catalog({"list"});
    ASSERT_EQ(0, list.exitCode) << list.output;
    // The entry takes one line and the table has one more, so a second entry would be noticed.
    EXPECT_EQ(2, lineCount(list.output)) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("Pass Through")) << list.output;
    // The first nine characters of the class are the opening brace and eight hex digits. The
    // backslash put before them escapes the brace, which would otherwise start a repeat count in
    // the pattern.
    EXPECT_TRUE(std::regex_search(list.output, std::regex("Pass Through +PassThro +effect +ok +yes +\\" + clsid.substr(0, 9))))
        << list.output;

    // Unregistered and registered again, as with regsvr32 /u and regsvr32.
    ASSERT_EQ(0, catalog({"unregister"}).exitCode);
    // After unregister the entry stays in the catalogue, still usable and with its class, and only
    // the registered column turns to no.
    EXPECT_TRUE(std::regex_search(catalog({"list"}).output, std::regex("ok +no +\\{"))) << "unregistered";
    ProgramRun again = catalog({"register"});
    ASSERT_EQ(0, again.exitCode) << again.output;
    EXPECT_NE(std::string::npos, again.output.find("registered 1 plug-in")) << again.output;

    // A host that knows only the class: bit-identical float stereo through
    // the pass-through plug-in.
    WavLayout layout;
    layout.formatTag = 3;
    layout.bitsPerSample = 32;
    // 2 * 5000 samples make 5000 stereo frames, two channels being the layout's default.
    const std::vector<uint8_t> data = floatBytes(floatSignal(2 * 5000));
    const std::string in = scratch("in.wav");
    const std::string out = scratch("out.wav");
    writeFile(in, makeWav(layout, data));
    // An output file from an earlier run could otherwise be taken for this one's result.
    std::remove(out.c_str());
    ProgramRun host = runProgram(hostProgramPath(), {"process", "--clsid", clsid, in, out});
    ASSERT_EQ(0, host.exitCode) << host.output;
    EXPECT_NE(std::string::npos, host.output.find("with CoCreateInstance")) << host.output;
    EXPECT_EQ(data, readWav(out).data);

    ProgramRun remove = catalog({"remove", "Pass Through"});
    ASSERT_EQ(0, remove.exitCode) << remove.output;
    EXPECT_NE(std::string::npos, catalog({"list"}).output.find("the catalogue is empty"));
    // Removing the entry must also take its class out of the registry: the same host command that
    // worked above now has to fail.
    ProgramRun gone = runProgram(hostProgramPath(), {"process", "--clsid", clsid, in, out});
    EXPECT_EQ(1, gone.exitCode) << gone.output;
    EXPECT_NE(std::string::npos, gone.output.find("is not registered")) << gone.output;
}

// The adapter refuses to register from a path longer than 255 characters.
// The classes an earlier registration left (naming the library in its usual
// place) must not pass for this library's registration.
TEST_F(CatalogProgram, ARegistrationTheAdapterRefusedFailsThoughAnEarlierOneIsStillInPlace) {
    // Registers the library from its usual place first, which leaves the earlier classes this test
    // is about.
    ASSERT_EQ(0, catalog({"add", testing_support::pluginPath("passthrough")}).exitCode);
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    const std::string library = std::filesystem::path(testing_support::productLibraryPath()).filename().string();
    const std::string top = scratch("far");
    const size_t wanted = 258;  // the library's whole path: more than 255, less than 260
    // Keeps the subtraction below from wrapping around and leaves at least one character for the
    // folder's name. The 2 stands for the two separators.
    ASSERT_LT(top.size() + 2 + library.size(), wanted);
    // Pads the folder name until the path has the wanted length: with 60 characters in top and 20
    // in the library's name, 258 - 60 - 2 - 20 = 176 times x.
    const std::string folder = top + separator + std::string(wanted - top.size() - 2 - library.size(), 'x');
    const std::string copy = folder + separator + library;
    ASSERT_EQ(wanted, copy.size());
    // Copying onto a file left by an earlier run would throw, because copy_file does not overwrite
    // by default.
    std::filesystem::remove_all(top);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(testing_support::productLibraryPath(), copy);

    ProgramRun refused = catalog({"register", "--library", copy});
    EXPECT_EQ(1, refused.exitCode) << refused.output;
    EXPECT_NE(std::string::npos, refused.output.find("longer than 255 characters")) << refused.output;
    // The plug-in must be named as left out although its class from the first registration can
    // still be found.
    EXPECT_NE(std::string::npos, refused.output.find("ambrelink-catalog: registration left out passthrough")) << refused.output;
    std::filesystem::remove_all(top);
}

#ifndef _WIN32
// A catalogue that cannot be saved (a registry file the stand-in must leave
// alone because it is damaged, or one in a folder that does not exist) is a
// failure, found before any plug-in is probed.
TEST_F(CatalogProgram, ACatalogueThatCannotBeSavedIsAFailureNotAnAddedPlugin) {
    // Three bytes of plain text stand for the damaged registry file.
    const std::string damaged = scratch("damaged.registry");
    writeFile(damaged, std::vector<uint8_t>{'n', 'o', '\n'});
    for (const std::string& file : {damaged, scratch("missing") + "/catalogue.registry"}) {
        setenv("AMBRELINK_REGISTRY", file.c_str(), 1);
        // Both commands carry --no-register, so the failure comes from saving the catalogue and
        // not from registration.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"add", testing_support::pluginPath("passthrough"), "--no-register"},
              std::vector<std::string>{"scan", testing_support::buildPath("plugins"), "--no-register"}}) {
            ProgramRun run = catalog(command);
            EXPECT_EQ(1, run.exitCode) << file << "\n" << run.output;
            EXPECT_NE(std::string::npos, run.output.find("ambrelink-catalog: cannot save the catalogue")) << run.output;
            // The word must not occur anywhere in the output: nothing may be reported as added
            // when it could not be saved.
            EXPECT_EQ(std::string::npos, run.output.find("added")) << run.output;
        }
    }
    std::remove(damaged.c_str());
    // Points the programs back at this test's own file, which TearDown's unregister is going to
    // use.
    setenv("AMBRELINK_REGISTRY", registryFile.c_str(), 1);
}
#endif

TEST_F(CatalogProgram, ABrokenPluginIsCataloguedBadAndLeftUnregistered) {
    ProgramRun add = catalog({"add", testing_support::pluginPath("badmagic")});
    // A single add of an unusable plug-in counts as a failure of the command even though the entry
    // is written, as the list below shows.
    EXPECT_EQ(1, add.exitCode) << add.output;
    EXPECT_NE(std::string::npos, add.output.find("is not usable: Not a valid VST plug-in (bad magic)")) << add.output;
    ProgramRun list = catalog({"list"});
    // The dash after the reason is in the column where a usable entry has yes or no.
    EXPECT_NE(std::string::npos, list.output.find("bad: Not a valid VST plug-in (bad magic)  -")) << list.output;
}

TEST_F(CatalogProgram, AScanOfOurPluginsAddsTheGoodOnesMarksTheBrokenOnesAndRegistersOnce) {
    // The short limit matters because hangopen never finishes loading by itself and holds up its
    // probe for the full time.
    ProgramRun scan = catalog({"scan", testing_support::buildPath("plugins"), "--timeout", "5"});
    ProgramRun list = catalog({"list"});
    EXPECT_FALSE(scan.crashed) << scan.output;
    // Unlike add, a scan that meets broken plug-ins still ends with 0.
    EXPECT_EQ(0, scan.exitCode) << scan.output;
    // The pattern may not cross a line end, so the plug-in's name and its outcome have to be on
    // the same line.
    for (const char* good : {"passthrough", "gain", "chunky"})
        EXPECT_TRUE(std::regex_search(scan.output, std::regex(std::string(good) + "[^\\n]*: added as"))) << good;
    for (const char* broken : {"noentry", "badmagic", "faultopen", "hangopen", "abortopen"})
        EXPECT_TRUE(std::regex_search(scan.output, std::regex(std::string(broken) + "[^\\n]*: bad: "))) << broken;
    EXPECT_EQ(1, static_cast<int>(scan.output.find("registering the catalogue") != std::string::npos));
    EXPECT_NE(std::string::npos, scan.output.find("\nregistered ")) << scan.output;
    EXPECT_TRUE(std::regex_search(list.output, std::regex("gain +gain +effect +ok +yes"))) << list.output;
    // Scanning again finds everything already there.
    ProgramRun again = catalog({"scan", testing_support::buildPath("plugins"), "--timeout", "5", "--no-register"});
    EXPECT_EQ(0, again.exitCode);
    // The space before the 0 keeps a count such as "10 added" from matching.
    EXPECT_NE(std::string::npos, again.output.find(" 0 added")) << again.output;
}

#ifndef _WIN32
// The real Linux plug-ins of Debian's dpf-plugins-vst and zynaddsubfx-vst:
// every one is added, the instruments as soft synths, and one of them then
// runs a file for a host that knows only its class.
TEST_F(CatalogProgram, AScanOfTheDebianPluginsAddsEveryOneAndAHostRunsOneByItsClass) {
    const std::string folder = "/usr/lib/vst";
    // Real plug-ins can take much longer to load than the test ones, hence a limit of 120 seconds.
    ProgramRun scan = catalog({"scan", folder, "--timeout", "120"});
    ASSERT_FALSE(scan.crashed) << scan.output;
    ASSERT_EQ(0, scan.exitCode) << scan.output;
    std::smatch counts;
    // Fixes the last two counts at 0 and captures the first two, which must be equal and above
    // zero: a folder without plug-ins fails the test.
    ASSERT_TRUE(std::regex_search(scan.output, counts, std::regex("(\\d+) found: (\\d+) added, 0 already present, 0 bad")))
        << scan.output;
    EXPECT_GT(std::stoi(counts[1]), 0);
    EXPECT_EQ(counts[1], counts[2]);
    ProgramRun list = catalog({"list"});
    EXPECT_TRUE(std::regex_search(list.output, std::regex("ZynAddSubFX[^\\n]*soft synth +ok +yes"))) << list.output;
    EXPECT_TRUE(std::regex_search(list.output, std::regex("MVerb-vst[^\\n]*effect +ok +yes"))) << list.output;

    std::smatch mverb;
    // Takes the class from the MVerb row of the table; the \w+ stands for the key, whose exact
    // spelling does not matter here.
    ASSERT_TRUE(std::regex_search(list.output, mverb, std::regex("MVerb-vst +\\w+ +effect +ok +yes +(\\{[0-9A-F-]{36}\\})")));
    const std::string clsid = mverb[1];

    WavLayout layout;
    layout.formatTag = 3;
    layout.bitsPerSample = 32;
    // One second of stereo at the layout's default rate of 44100 Hz.
    const std::vector<uint8_t> data = floatBytes(floatSignal(2 * 44100));
    const std::string in = scratch("in.wav");
    const std::string out = scratch("out.wav");
    writeFile(in, makeWav(layout, data));
    std::remove(out.c_str());
    ProgramRun host = runProgram(hostProgramPath(), {"process", "--clsid", clsid, in, out});
    ASSERT_EQ(0, host.exitCode) << host.output;
    WavContents result = readWav(out);
    ASSERT_TRUE(result.valid);
    // The length must be kept while the content changes; equal bytes would mean the audio had
    // passed by the plug-in untouched.
    EXPECT_EQ(data.size(), result.data.size());
    EXPECT_NE(data, result.data) << "the reverb changes the sound";
}
#endif

}  // namespace
