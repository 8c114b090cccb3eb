// Parameters, programs and chunks: range checks, the program-name cache and
// the owner's "changed" flag and panel repaint.
#include <gtest/gtest.h>

#include <cstring>

#include "test_paths.h"
#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;

namespace {

class VstHostPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadSpy(spy, host, "askinentry=0 programs=3 params=2 chunks=1"));
        spy.clearLog();
        owner.changedCount = owner.repaintCount = 0;
    }
    std::string programName(int32_t index) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        host.getProgramName(index, text);
        return text;
    }

    Spy spy;
    TestOwner owner;
    VstHost host{owner};
};

TEST_F(VstHostPrograms, ProgramNamesOutsideTheCacheAreEmpty) {
    EXPECT_EQ(programName(2), "Spy 2");
    EXPECT_EQ(programName(3), "");
    EXPECT_EQ(programName(-1), "");
    EXPECT_TRUE(spy.log().empty());
}

TEST_F(VstHostPrograms, SetProgramSelectsValidProgramsAndAlwaysRepaintsThePanel) {
    host.setProgram(1);
    EXPECT_EQ(spy.log(), std::vector<std::string>{request(effSetProgram, 1, 1)});
    EXPECT_EQ(owner.repaintCount, 1);
    spy.clearLog();
    host.setProgram(3);
    host.setProgram(-1);
    EXPECT_TRUE(spy.log().empty());
    EXPECT_EQ(owner.repaintCount, 3);
    EXPECT_EQ(host.getProgram(), 1);
    EXPECT_EQ(owner.changedCount, 0);
}

TEST_F(VstHostPrograms, SetProgramNameCachesSixtyThreeCharactersAndSendsTheWholeName) {
    std::string longName(70, 'n');
    longName[62] = 'E';
    host.setProgramName(0, longName.c_str());
    EXPECT_EQ(programName(0), longName.substr(0, 63));
    EXPECT_EQ(spy.log(), (std::vector<std::string>{request(effSetProgramName, 0, 0, true), "name " + longName}));
    EXPECT_EQ(owner.changedCount, 1);

    // Out of the cache's range the plug-in is still told, and the state changes.
    spy.clearLog();
    host.setProgramName(5, "Five");
    EXPECT_EQ(spy.log(), (std::vector<std::string>{request(effSetProgramName, 5, 5, true), "name Five"}));
    EXPECT_EQ(programName(2), "Spy 2");
    EXPECT_EQ(owner.changedCount, 2);
}

TEST_F(VstHostPrograms, ParametersAreRangeChecked) {
    EXPECT_EQ(host.getNumParams(), 2);
    host.setParameter(1, 0.25f);
    EXPECT_EQ(host.getParameter(1), 0.25f);
    EXPECT_EQ(spy.log(), (std::vector<std::string>{"setParameter 1 0.25", "getParameter 1"}));
    EXPECT_EQ(owner.changedCount, 1);

    spy.clearLog();
    host.setParameter(2, 0.5f);
    host.setParameter(-1, 0.5f);
    EXPECT_EQ(host.getParameter(2), 0.0f);
    EXPECT_EQ(host.getParameter(-1), 0.0f);
    EXPECT_TRUE(spy.log().empty());
    EXPECT_EQ(owner.changedCount, 3);  // marked changed even though nothing was set
}

TEST_F(VstHostPrograms, ParameterTextsComeFromThePluginOnlyInRange) {
    char name[32] = "keep", display[32] = "keep", label[32] = "keep";
    host.setParameter(0, 0.5f);
    host.getParamName(0, name);
    host.getParamDisplay(0, display);
    host.getParamLabel(0, label);
    EXPECT_STREQ(name, "P0");
    EXPECT_STREQ(display, "0.50");
    EXPECT_STREQ(label, "units");

    std::strcpy(name, "keep");
    std::strcpy(display, "keep");
    std::strcpy(label, "keep");
    spy.clearLog();
    host.getParamName(2, name);
    host.getParamDisplay(-1, display);
    host.getParamLabel(2, label);
    EXPECT_STREQ(name, "keep");
    EXPECT_STREQ(display, "keep");
    EXPECT_STREQ(label, "keep");
    EXPECT_TRUE(spy.log().empty());
}

TEST_F(VstHostPrograms, ChunksPassThroughWithTheirPresetFlag) {
    void* data = nullptr;
    EXPECT_EQ(host.getChunk(false, &data), 12);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 12), "spy-state-12");
    host.getChunk(true, &data);
    char incoming[] = "hello";
    host.setChunk(true, 5, incoming);
    host.setChunk(false, 5, incoming);
    // After each, the program names are read again: a preset's current
    // program's, a bank's every program's, each while it is current.
    EXPECT_EQ(spy.log(), (std::vector<std::string>{
                             request(effGetChunk, 0, 0, true), request(effGetChunk, 1, 0, true),
                             request(effSetChunk, 1, 5, true), "chunk hello", request(effGetProgram),
                             request(effGetProgramName, 0, 0, true), request(effSetChunk, 0, 5, true), "chunk hello",
                             request(effGetProgram), request(effSetProgram, 0, 0),
                             request(effGetProgramName, 0, 0, true), request(effSetProgram, 1, 1),
                             request(effGetProgramName, 1, 1, true), request(effSetProgram, 2, 2),
                             request(effGetProgramName, 2, 2, true), request(effSetProgram, 0, 0)}));
}

TEST_F(VstHostPrograms, WithoutAPluginOnlyTheCacheAndTheOwnerAreTouched) {
    host.unload();
    spy.clearLog();
    EXPECT_EQ(host.getNumPrograms(), 0);
    EXPECT_EQ(host.getProgram(), 0);
    EXPECT_EQ(host.getNumParams(), 0);
    EXPECT_EQ(host.getParameter(0), 0.0f);
    void* data = nullptr;
    EXPECT_EQ(host.getChunk(false, &data), 0);
    EXPECT_EQ(data, nullptr);
    char incoming[] = "hello";
    host.setChunk(false, 5, incoming);
    char name[32] = "keep";
    host.getParamName(0, name);
    EXPECT_STREQ(name, "keep");

    host.setParameter(0, 1.0f);
    EXPECT_EQ(owner.changedCount, 1);
    host.setProgram(0);
    EXPECT_EQ(owner.repaintCount, 1);
    // The cache outlives the plug-in and is still renamed.
    EXPECT_EQ(programName(1), "Spy 1");
    host.setProgramName(1, "Renamed");
    EXPECT_EQ(programName(1), "Renamed");
    EXPECT_EQ(owner.changedCount, 2);
    EXPECT_TRUE(spy.log().empty());
}

TEST(VstHostProgramsGain, ReportsTheGainPluginsParametersAndPrograms) {
    TestOwner owner;
    VstHost host(owner);
    host.load(testing_support::pluginPath("gain").c_str());
    ASSERT_TRUE(host.isLoaded());
    ASSERT_EQ(host.getNumParams(), 2);
    ASSERT_EQ(host.getNumPrograms(), 3);
    char text[64];
    const char* programs[] = {"Unity", "Quiet", "Hard Left"};
    for (int32_t i = 0; i < 3; ++i) {
        host.getProgramName(i, text);
        EXPECT_STREQ(text, programs[i]);
    }
    host.getParamName(0, text);
    EXPECT_STREQ(text, "Gain");
    host.getParamLabel(0, text);
    EXPECT_STREQ(text, "dB");
    host.getParamDisplay(0, text);
    EXPECT_STREQ(text, "0.0");
    host.getParamName(1, text);
    EXPECT_STREQ(text, "Pan");

    host.setProgram(2);  // hard left
    EXPECT_EQ(host.getProgram(), 2);
    float left[32], right[32];
    for (int i = 0; i < 32; ++i) left[i] = right[i] = 0.5f;
    float* channels[2] = {left, right};
    VstEvents events{};
    host.processBlock(channels, channels, 32, &events);
    EXPECT_FLOAT_EQ(left[5], 0.5f);
    EXPECT_FLOAT_EQ(right[5], 0.0f);
}

// A run of changes (the automation step's) lands in order, passes over
// indices the plug-in does not have, and marks the state changed.
TEST(VstHostProgramsGain, SetsARunOfParametersInOrder) {
    TestOwner owner;
    VstHost host(owner);
    host.load(testing_support::pluginPath("gain").c_str());
    ASSERT_EQ(host.getNumParams(), 2);
    const int changedBefore = owner.changedCount;
    const VstHost::ParameterChange run[] = {{0, 0.25f}, {2, 0.9f}, {-1, 0.9f}, {1, 0.75f}, {0, 0.5f}};
    host.setParameters(run, 5);
    EXPECT_EQ(host.getParameter(0), 0.5f);
    EXPECT_EQ(host.getParameter(1), 0.75f);
    EXPECT_GT(owner.changedCount, changedBefore);
}

TEST(VstHostProgramsChunky, ABankChunkMovesTheStateToAnotherInstance) {
    TestOwner owner;
    VstHost source(owner), target(owner);
    source.load(testing_support::pluginPath("chunky").c_str());
    target.load(testing_support::pluginPath("chunky").c_str());
    ASSERT_TRUE(source.isLoaded() && target.isLoaded());
    EXPECT_TRUE(source.exchangesChunks());
    source.setParameter(0, 0.125f);
    source.setProgram(1);
    source.setParameter(0, 0.75f);

    void* data = nullptr;
    int32_t size = source.getChunk(false, &data);
    ASSERT_GT(size, 0);
    std::vector<char> saved(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    target.setChunk(false, size, saved.data());
    EXPECT_EQ(target.getProgram(), 1);
    EXPECT_EQ(target.getParameter(0), 0.75f);
    target.setProgram(0);
    EXPECT_EQ(target.getParameter(0), 0.125f);
}

TEST(VstHostProgramsChunky, AChunkBringsItsProgramNamesIntoTheCache) {
    TestOwner owner;
    VstHost source(owner), target(owner);
    source.load(testing_support::pluginPath("chunky").c_str());
    target.load(testing_support::pluginPath("chunky").c_str());
    ASSERT_TRUE(source.isLoaded() && target.isLoaded());
    source.setProgramName(0, "Project 1");
    source.setProgram(1);
    source.setProgramName(1, "Project 2");
    auto name = [](VstHost& host, int32_t program) {
        char text[ambrelink::programNameCacheBytes] = {};
        host.getProgramName(program, text);
        return std::string(text);
    };
    ASSERT_EQ("Factory 1", name(target, 0));

    // The bank names every program and leaves the one it chose current.
    void* data = nullptr;
    int32_t size = source.getChunk(false, &data);
    std::vector<char> bank(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    const int32_t repaintsBefore = owner.repaintCount;
    target.setChunk(false, size, bank.data());
    EXPECT_EQ("Project 1", name(target, 0));
    EXPECT_EQ("Project 2", name(target, 1));
    EXPECT_EQ(1, target.getProgram());
    EXPECT_GT(owner.repaintCount, repaintsBefore) << "the panel shows the new name";
}

}  // namespace
