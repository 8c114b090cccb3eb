// The catalogue tool adding plug-ins, run inside the test: each plug-in is
// probed by the built program in a process of its own, and the entry it
// writes is read back value by value, as the adapter reads it.
#include "catalog_commands.h"
#include "child_process.h"
#include "registry_catalogue.h"
#include "test_paths.h"

#include <windows.h>
#ifndef _WIN32
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ambrelink_catalog::AddOutcome;
using ambrelink_catalog::AddResult;
using ambrelink_catalog::CatalogueRecord;

constexpr char catalogueKey[] = "Software\\Corvantic\\Ambrelink\\Plug-Ins";

std::string catalogueProgram() {
#ifdef _WIN32
    return testing_support::buildPath("tools/ambrelink-catalog.exe");
#else
    return testing_support::buildPath("tools/ambrelink-catalog");
#endif
}

struct StoredValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()).c_str(); }
    int32_t number() const {
        int32_t value = 0;
        if (bytes.size() == 4) std::memcpy(&value, bytes.data(), 4);
        return value;
    }
};

StoredValue stored(const std::string& dosName, const char* name) {
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(catalogueKey) + "\\" + dosName).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return value;
    BYTE data[1024];
    DWORD bytes = sizeof data;
    value.present = RegQueryValueExA(key, name, nullptr, &value.type, data, &bytes) == ERROR_SUCCESS;
    if (value.present) value.bytes.assign(data, data + bytes);
    RegCloseKey(key);
    return value;
}

class CatalogAdd : public ::testing::Test {
protected:
    void SetUp() override {
        context.probeProgram = catalogueProgram();
        context.timeoutSeconds = 60;
    }
    void TearDown() override {
#ifndef _WIN32
        compat::setMachineKeysReadOnly(false);
#endif
    }

    AddOutcome add(const std::string& plugin, const std::string& name = "") {
        return ambrelink_catalog::addPlugin(context, testing_support::pluginPath(plugin), name, std::nullopt);
    }

    testing_support::RegistryCatalogue registry;
    ambrelink_catalog::ToolContext context;
};

TEST_F(CatalogAdd, WritesEveryValueTheAdapterReadsWithTheTypeItExpects) {
    struct Expected {
        const char* plugin;
        int32_t uniqueId, programs, parameters, chunks;
    };
    for (Expected expected : {Expected{"passthrough", 0x416d5074, 0, 0, 0}, Expected{"gain", 0x416d476e, 3, 2, 0},
                              Expected{"chunky", 0x416d4368, 2, 1, 1}}) {
        SCOPED_TRACE(expected.plugin);
        AddOutcome outcome = add(expected.plugin);
        ASSERT_EQ(AddResult::Added, outcome.result) << outcome.message;
        const std::string key = outcome.record.dosName;
        for (const char* text : {"clsidPlug", "clsidProps", "FullName", "FullPath", "DosName"}) {
            StoredValue value = stored(key, text);
            EXPECT_TRUE(value.present) << text;
            EXPECT_EQ(static_cast<DWORD>(REG_SZ), value.type) << text;
            ASSERT_FALSE(value.bytes.empty()) << text;
            EXPECT_EQ(0, value.bytes.back()) << text << " is stored with its terminating zero";
        }
        for (const char* number : {"uniqueId", "isVst", "isSynth", "isBad", "wantEvents", "numInputs", "numOutputs",
                                   "numPrograms", "numParams", "progsChunks", "registerAsPlug", "registerAsSynth",
                                   "cxEditor", "cyEditor", "defMidiPort", "defMidiChan", "extMidiMode", "forceStereo",
                                   "addVstPrefix"}) {
            StoredValue value = stored(key, number);
            EXPECT_TRUE(value.present) << number;
            EXPECT_EQ(static_cast<DWORD>(REG_DWORD), value.type) << number;
            EXPECT_EQ(4u, value.bytes.size()) << number;
        }
        EXPECT_EQ(expected.plugin, stored(key, "FullName").text());
        EXPECT_EQ(key, stored(key, "DosName").text());
        EXPECT_EQ(testing_support::pluginPath(expected.plugin), stored(key, "FullPath").text());
        EXPECT_EQ(expected.uniqueId, stored(key, "uniqueId").number());
        EXPECT_EQ(expected.programs, stored(key, "numPrograms").number());
        EXPECT_EQ(expected.parameters, stored(key, "numParams").number());
        EXPECT_EQ(expected.chunks, stored(key, "progsChunks").number());
        EXPECT_EQ(2, stored(key, "numInputs").number());
        EXPECT_EQ(2, stored(key, "numOutputs").number());
        EXPECT_EQ(0, stored(key, "isBad").number());
        EXPECT_EQ(1, stored(key, "registerAsPlug").number());
        EXPECT_EQ(0, stored(key, "registerAsSynth").number()) << "an effect is offered as an effect";
        EXPECT_EQ(-1, stored(key, "defMidiPort").number()) << "no MIDI input device";
        // Fresh, distinct class identifiers in the form COM parses.
        GUID plug{}, props{};
        EXPECT_TRUE(ambrelink_catalog::parseClassId(stored(key, "clsidPlug").text(), plug));
        EXPECT_TRUE(ambrelink_catalog::parseClassId(stored(key, "clsidProps").text(), props));
        EXPECT_FALSE(IsEqualGUID(plug, props));
    }
}

TEST_F(CatalogAdd, APluginThatIsNotUsableIsCataloguedBadWithTheReason) {
    context.timeoutSeconds = 5;
    struct Broken {
        const char* plugin;
        const char* reason;  // a part of the reason
    };
    const Broken broken[] = {
        {"noentry", "bad entry point"},
        {"nullrecord", "invalid effect"},
        {"badmagic", "bad magic"},
        {"faultopen", "processor fault"},
        {"hangopen", "did not finish loading within 5 s"},
        {"abortopen", "crashed while it was probed"},
    };
    for (const Broken& plugin : broken) {
        SCOPED_TRACE(plugin.plugin);
        AddOutcome outcome = add(plugin.plugin);
        ASSERT_EQ(AddResult::AddedBad, outcome.result) << outcome.message;
        EXPECT_NE(std::string::npos, outcome.message.find(plugin.reason)) << outcome.message;
        const std::string key = outcome.record.dosName;
        EXPECT_EQ(1, stored(key, "isBad").number());
        EXPECT_EQ(0, stored(key, "registerAsPlug").number());
        EXPECT_EQ(outcome.message, stored(key, "badReason").text());
    }
}

// A plug-in that hangs writing to its standard output as fast as it can:
// the probe ends at its time limit, and the tool keeps only the end of what
// came.
TEST_F(CatalogAdd, AProbeThatFloodsItsOutputWhileItHangsIsStoppedAndCostsLittleMemory) {
    ambrelink_catalog::ChildRun run =
        ambrelink_catalog::runChild(catalogueProgram(), {"probe", testing_support::pluginPath("floodopen")}, 3);
    EXPECT_EQ(ambrelink_catalog::ChildRun::End::TimedOut, run.end);
    EXPECT_FALSE(run.output.empty());
    EXPECT_LE(run.output.size(), 2 * ambrelink_catalog::keptOutputBytes);
}

TEST_F(CatalogAdd, AFileThatIsNoLibraryIsBadAndAMissingOneIsRefused) {
    const std::string text = testing_support::buildPath("tools/not-a-plugin.txt");
    {
        std::ofstream out(text);
        out << "just text\n";
    }
    AddOutcome notLibrary = ambrelink_catalog::addPlugin(context, text, "", std::nullopt);
    EXPECT_EQ(AddResult::AddedBad, notLibrary.result);
    EXPECT_NE(std::string::npos, notLibrary.message.find("cannot be loaded as a library")) << notLibrary.message;
    std::remove(text.c_str());

    AddOutcome missing = ambrelink_catalog::addPlugin(context, text, "", std::nullopt);
    EXPECT_EQ(AddResult::Refused, missing.result);
    EXPECT_NE(std::string::npos, missing.message.find("plug-in not found")) << missing.message;
}

TEST_F(CatalogAdd, AddingAPathTwiceFindsItAndEqualNamesGetTheirOwnKeys) {
    AddOutcome first = add("gain", "Gain Stage");
    ASSERT_EQ(AddResult::Added, first.result) << first.message;
    AddOutcome again = add("gain");
    EXPECT_EQ(AddResult::AlreadyPresent, again.result);
    EXPECT_EQ(first.record.dosName, again.record.dosName);

    AddOutcome other = add("passthrough", "Gain Stage");
    ASSERT_EQ(AddResult::Added, other.result) << other.message;
    EXPECT_EQ("Gain Stage (2)", other.record.fullName);
    EXPECT_EQ("GainStag", first.record.dosName);
    EXPECT_EQ("GainStag2", other.record.dosName);
    EXPECT_FALSE(IsEqualGUID(first.record.clsidPlug, other.record.clsidPlug));
}

TEST_F(CatalogAdd, SoftSynthOrEffectAsAsked) {
    for (bool asSynth : {true, false}) {
        registry.remove();
        AddOutcome outcome = ambrelink_catalog::addPlugin(context, testing_support::pluginPath("gain"), "", asSynth);
        ASSERT_EQ(AddResult::Added, outcome.result) << outcome.message;
        EXPECT_EQ(asSynth ? 1 : 0, stored(outcome.record.dosName, "registerAsSynth").number());
    }
}

#ifndef _WIN32
TEST_F(CatalogAdd, WithoutAdministratorRightsNothingIsWrittenAndTheMessageSaysWhy) {
    compat::setMachineKeysReadOnly(true);
    AddOutcome outcome = add("gain");
    EXPECT_EQ(AddResult::Refused, outcome.result);
    EXPECT_NE(std::string::npos, outcome.message.find("needs administrator rights")) << outcome.message;
    compat::setMachineKeysReadOnly(false);
    std::vector<CatalogueRecord> records;
    std::string error;
    ASSERT_TRUE(context.store.readAll(records, error)) << error;
    EXPECT_TRUE(records.empty());
}
#endif

}  // namespace
