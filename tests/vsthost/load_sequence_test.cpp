// What load sends to a plug-in, in order, as the spy records it; what the
// host keeps from it; unloading and the deferred release of the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "test_paths.h"
#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;

namespace {

// The expected list is built from the last two fields and never from the settings, so a row whose
// fields disagree with what its settings make the spy do fails. Empty settings leave the spy with
// the NvEf identity and three programs.
struct LoadCase {
    const char* name;
    const char* settings;
    bool nvef;
    int32_t programs;
};

// The requests load sends, from effOpen to the final switch-off.
std::vector<std::string> expectedLoadRequests(const LoadCase& c) {
    // Counted through for the NvEf case: 4 requests here, 2 for the identity, 3 x 2 for the names
    // and 8 from the return to program 0 onwards, 20 in all. With neither programs nor that
    // identity 11 remain.
    std::vector<std::string> expected = {
        request(effOpen),
        request(effSetSampleRate, 0, 0, false, 44100.0),
        request(effSetBlockSize, 0, 8192),
        request(effIdentify),
    };
    if (c.nvef) {
        expected.push_back(request(effSetProgram, 0, 0));
        expected.push_back(request(effMainsChanged, 0, 1));
    }
    // effGetProgramName answers for the current program, so each one has to be selected before its
    // name is asked for. With no programs the loop adds nothing.
    for (int32_t i = 0; i < c.programs; ++i) {
        expected.push_back(request(effSetProgram, i, i));
        expected.push_back(request(effGetProgramName, i, i, true));
    }
    // Sent even to a plug-in without programs, unlike the re-selection inside setFormat below,
    // which depends on the count.
    expected.push_back(request(effSetProgram, 0, 0));
    // setFormat(44100, 1024), with the re-selection of program 0.
    expected.push_back(request(effMainsChanged, 0, 0));
    // The rate travels twice here, as the integer value and as the float; the request right after
    // effOpen carries it in the float alone.
    expected.push_back(request(effSetSampleRate, 0, 44100, false, 44100.0));
    // Replaces the 8192 announced at opening, and is the size currentBlockSize reports after a
    // load.
    expected.push_back(request(effSetBlockSize, 0, 1024));
    expected.push_back(request(effGetProgram));
    if (c.programs > 0) expected.push_back(request(effSetProgram, 0, 0));
    expected.push_back(request(effMainsChanged, 0, 1));
    // Switched off until the filter resumes it.
    expected.push_back(request(effMainsChanged, 0, 0));
    return expected;
}

class VstHostLoadSequence : public ::testing::TestWithParam<LoadCase> {};

TEST_P(VstHostLoadSequence, SendsTheRequestsInOrder) {
    Spy spy;
    TestOwner owner;
    {
        VstHost host(owner);
        ASSERT_TRUE(loadSpy(spy, host, GetParam().settings));
        // The whole list is compared, so an extra, missing or swapped request fails the case. Log
        // lines that are not requests, such as "entry", are left out of the comparison.
        EXPECT_EQ(spy.linesStartingWith("request"), expectedLoadRequests(GetParam()));

        spy.clearLog();
        host.unload();
        EXPECT_FALSE(host.isLoaded());
        EXPECT_EQ(spy.linesStartingWith("request"), std::vector<std::string>{request(effClose)});
    }
    // Checked after the host is destroyed, so loading, unloading and destruction together must not
    // have told the owner of a change.
    EXPECT_EQ(owner.changedCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, VstHostLoadSequence,
                         ::testing::Values(LoadCase{"NvEf", "", true, 3},
                                           LoadCase{"OtherIdentity", "identify=0x41424344", false, 3},
                                           LoadCase{"NoPrograms", "programs=0", true, 0},
                                           LoadCase{"NoProgramsNoNvEf", "programs=0 identify=0", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VstHostLoad, KeepsWhatThePluginReportsAndCachesItsProgramNames) {
    Spy spy;
    ASSERT_TRUE(spy.ready());
    spy.configure("chunks=1 inputs=1 outputs=3 programs=2");
    TestOwner owner;
    VstHost host(owner);
    // These two values hold before any plug-in is loaded.
    EXPECT_EQ(host.externalMidiMode(), 2);
    EXPECT_EQ(host.currentSampleRate(), 44100.0);
    host.load(spy.path.c_str());
    ASSERT_TRUE(host.isLoaded());
    EXPECT_TRUE(host.exchangesChunks());
    EXPECT_EQ(host.pluginUniqueId(), 0x53707921);
    EXPECT_STREQ(host.pluginDisplayName(), "spy");
    EXPECT_EQ(host.currentBlockSize(), 1024);
    EXPECT_EQ(host.currentSampleRate(), 44100.0);
    EXPECT_FALSE(host.isEditorOpen());
    EXPECT_EQ(host.getNumPrograms(), 2);
    char name[64];
    host.getProgramName(1, name);
    EXPECT_STREQ(name, "Spy 1");

    // Answered from the cache: the plug-in is not asked.
    spy.clearLog();
    host.getProgramName(0, name);
    EXPECT_STREQ(name, "Spy 0");
    EXPECT_TRUE(spy.log().empty());
}

TEST(VstHostLoad, NegativeCountsMeanNone) {
    Spy spy;
    TestOwner owner;
    VstHost host(owner);
    ASSERT_TRUE(loadSpy(spy, host, "askinentry=0 programs=-4 params=-2 inputs=-1 outputs=-9 replacing=0"));
    EXPECT_EQ(host.getNumPrograms(), 0);
    auto requests = spy.linesStartingWith("request");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), request(effGetProgramName, 0, 0, true)), 0);
    // The old content must be overwritten with an empty string; a host that returned early for a
    // missing program would leave "keep" behind.
    char name[64] = "keep";
    host.getProgramName(0, name);
    EXPECT_STREQ(name, "");
    spy.clearLog();
    // With no parameters index 0 is out of range: the value is not forwarded, which the last check
    // of the test confirms from the log, and reading it back gives 0.
    host.setParameter(0, 0.5f);
    EXPECT_EQ(host.getParameter(0), 0.0f);
    // Still two channels of the host's own buffers, which start silent.
    float left[64], right[64], outLeft[64], outRight[64];
    // The outputs start at 1 so that the zeros checked below can only have been written by the
    // host.
    for (int i = 0; i < 64; ++i) left[i] = right[i] = outLeft[i] = outRight[i] = 1.0f;
    float* inputs[2] = {left, right};
    float* outputs[2] = {outLeft, outRight};
    VstEvents events{};
    host.processBlock(inputs, outputs, 64, &events);
    EXPECT_EQ(outLeft[7], 0.0f);
    EXPECT_EQ(outRight[7], 0.0f);
    EXPECT_EQ(spy.linesStartingWith("setParameter").size(), 0u);
}

TEST(VstHostLoad, TerminatesAProgramNameThatFillsTheWholeBuffer) {
    Spy spy;
    TestOwner owner;
    VstHost host(owner);
    ASSERT_TRUE(loadSpy(spy, host, "longname=1"));
    char name[80];
    // With no zero byte in the buffer beforehand, a name returned without its terminator would run
    // on into the x's and fail the comparison.
    std::memset(name, 'x', sizeof name);
    host.getProgramName(1, name);
    EXPECT_EQ(std::string(name), std::string(63, 'L'));
}

TEST(VstHostLoad, FindsEachOfTheThreeEntryPointNames) {
    // passthrough exports "main", chunky "Main", gain only "VSTPluginMain".
    for (const char* plugin : {"passthrough", "chunky", "gain"}) {
        TestOwner owner;
        VstHost host(owner);
        host.load(testing_support::pluginPath(plugin).c_str());
        EXPECT_TRUE(host.isLoaded()) << plugin;
        EXPECT_STREQ(host.pluginDisplayName(), plugin);
    }
}

TEST(VstHostLoad, DisplayNameIsTheFileNameUpToItsFirstDot) {
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "ambrelink-vsthost-names";
    std::filesystem::create_directories(directory);
    std::filesystem::path copy = directory / "My.Synth.dll";
    std::filesystem::copy_file(testing_support::pluginPath("passthrough"), copy,
                               std::filesystem::copy_options::overwrite_existing);
    {
        TestOwner owner;
        VstHost host(owner);
        host.load(copy.string().c_str());
        ASSERT_TRUE(host.isLoaded());
        EXPECT_STREQ(host.pluginDisplayName(), "My");
    }
    // The block above ends the host before this, since Windows does not delete the file of a
    // library that is still loaded.
    std::filesystem::remove_all(directory);
}

TEST(VstHostLoad, ASecondLoadClosesTheFirstPluginFirst) {
    Spy spy;
    TestOwner owner;
    VstHost host(owner);
    ASSERT_TRUE(loadSpy(spy, host, "askinentry=0"));
    // Drops the first load's requests, so that the log begins with what the second load does:
    // close the old plug-in, then enter and open the new one.
    spy.clearLog();
    host.load(spy.path.c_str());
    ASSERT_TRUE(host.isLoaded());
    auto log = spy.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], request(effClose));
    EXPECT_EQ(log[1], "entry");
    EXPECT_EQ(log[2], request(effOpen));
}

TEST(VstHostLoad, UnloadReleasesTheLibrary) {
    std::string path = testing_support::pluginPath("passthrough");
    // If something else in the process held the library, the check after unload could not tell
    // whether the host let go of it. The test therefore uses passthrough without a Spy, which
    // would hold a reference of its own.
    ASSERT_FALSE(isLibraryLoaded(path));
    TestOwner owner;
    VstHost host(owner);
    host.load(path.c_str());
    ASSERT_TRUE(host.isLoaded());
    EXPECT_TRUE(isLibraryLoaded(path));
    host.unload();
    EXPECT_FALSE(isLibraryLoaded(path));
    // Nothing is left to talk to.
    host.resume();
    EXPECT_EQ(host.getNumPrograms(), 0);
}

// Handed to the process hook as its context pointer, since the hook is a plain function and
// captures nothing. The path is a copy because the Spy is gone when the hook runs, and the flag
// brings the hook's finding back to the test.
struct UnloadDuringProcessing {
    VstHost* host;
    std::string path;
    bool loadedAfterUnload = false;
};

// The parameter is the spy's settings string. Its character at index 10, the digit after
// "replacing=", picks the case's name, so any new setting must go behind that digit.
class VstHostUnloadDuringABlock : public ::testing::TestWithParam<const char*> {};

TEST_P(VstHostUnloadDuringABlock, ReleasesTheLibraryWhenTheBlockEnds) {
    UnloadDuringProcessing run;
    TestOwner owner;
    VstHost host(owner);
    run.host = &host;
    {
        Spy spy;  // configured through the test's own reference, then let go
        ASSERT_TRUE(spy.ready());
        spy.configure(GetParam());
        run.path = spy.path;
        spy.setProcessHook(
            [](void* context) {
                auto* unloading = static_cast<UnloadDuringProcessing*>(context);
                // Runs inside the plug-in's own processing call. The library has to stay mapped
                // although the host has unloaded, because the call still returns through the
                // plug-in's code.
                unloading->host->unload();
                unloading->loadedAfterUnload = isLibraryLoaded(unloading->path);
            },
            &run);
        // Loaded while the Spy still holds the library, so that the settings and the hook made
        // above stay in force. Once the block ends, the test keeps no reference that could hide a
        // late or missing release.
        host.load(spy.path.c_str());
        ASSERT_TRUE(host.isLoaded());
    }
    float left[1024] = {}, right[1024] = {};
    float* channels[2] = {left, right};
    VstEvents events{};
    host.processBlock(channels, channels, 1024, &events);
    EXPECT_FALSE(host.isLoaded());
    // Seen from within the block the library was still there; by the next check, after
    // processBlock has returned, it must be gone.
    EXPECT_TRUE(run.loadedAfterUnload);
    EXPECT_FALSE(isLibraryLoaded(run.path));
}

// Both kinds of processing call: the accumulating one is followed by the
// host's copy out of its own buffers, which the unload has released.
INSTANTIATE_TEST_SUITE_P(Processing, VstHostUnloadDuringABlock, ::testing::Values("replacing=1", "replacing=0"),
                         [](const auto& info) { return std::string(info.param[10] == '1' ? "Replacing" : "Accumulating"); });

}  // namespace
