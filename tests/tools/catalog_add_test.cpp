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
#include <signal.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_names.h"
#include "plugin_files.h"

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

TEST_F(CatalogAdd, RecordsTheWidthAndProbesABridgedPluginInItsBridge) {
    struct Case {
        std::string path;
        bool bridged;
        int32_t width;
    };
    const int32_t ownWidth = 8 * static_cast<int32_t>(sizeof(void*));
    std::vector<Case> cases = {{testing_support::pluginPath("gain"), false, ownWidth},
                               {testing_support::pluginPath("chunky"), true, ownWidth}};
#ifdef AMBRELINK_OTHER_WIDTH_DIR
    // One of the other width is usable: it is probed, and runs, in its bridge.
    cases.push_back({testing_support::otherWidthPluginPath("gain"), false, 32});
#endif
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        AddOutcome outcome = ambrelink_catalog::addPlugin(context, test.path, "", std::nullopt, test.bridged);
        ASSERT_EQ(AddResult::Added, outcome.result) << outcome.message;
        const std::string key = outcome.record.dosName;
        EXPECT_EQ(test.bridged ? 1 : 0, stored(key, "bridge").number());
        EXPECT_EQ(test.width, stored(key, "width").number());
        EXPECT_EQ(0, stored(key, "isBad").number());
        EXPECT_EQ(2, stored(key, "numInputs").number());
        EXPECT_NE(0, stored(key, "uniqueId").number());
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
        {"abortopen", "crashed the process while it was probed"},
        // Its thread ticks on in code that is gone once it is unloaded.
        {"leftthread", "left a thread running after the plug-in was closed and unloaded"},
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

std::string scratchPath(const std::string& name) { return testing_support::buildPath("tests/tools/catalog_add_" + name); }

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One of our plug-ins with its header saying it was built for the other
// width: the probe would find no library it can load.
std::string pluginOfTheOtherWidth() {
    std::vector<char> bytes = fileBytes(testing_support::pluginPath("gain"));
#ifdef _WIN32
    uint32_t header = 0;
    std::memcpy(&header, bytes.data() + 0x3C, 4);
    const uint16_t machine = sizeof(void*) == 8 ? 0x014C : 0x8664;
    std::memcpy(bytes.data() + header + 4, &machine, 2);
    const std::string path = scratchPath("otherwidth.dll");
#else
    bytes[4] = 1;  // ELFCLASS32
    const uint16_t machine = 3;  // EM_386
    std::memcpy(bytes.data() + 18, &machine, 2);
    const std::string path = scratchPath("otherwidth.so");
#endif
    writeBytes(path, bytes);
    return path;
}

// Without the bridge of its width beside the tool (natively there is none
// of the other width), a plug-in of the other width is left to that width's
// tool; with it (the Windows builds put both beside the tool), it is probed
// in that bridge, where this one, a library of this width in all but name,
// is no usable plug-in.
TEST_F(CatalogAdd, APluginOfTheOtherWidthIsLeftForThatWidthsToolOrProbedInItsBridge) {
    const std::string path = pluginOfTheOtherWidth();
    AddOutcome outcome = ambrelink_catalog::addPlugin(context, path, "", std::nullopt);
    std::vector<CatalogueRecord> records;
    std::string error;
    ASSERT_TRUE(context.store.readAll(records, error)) << error;
#ifdef _WIN32
    EXPECT_EQ(AddResult::AddedBad, outcome.result) << outcome.message;
    EXPECT_FALSE(outcome.message.empty());  // what the bridge made of it
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(sizeof(void*) == 8 ? 32 : 64, records[0].width);
#else
    EXPECT_EQ(AddResult::OtherWidth, outcome.result) << outcome.message;
    EXPECT_EQ("32-bit plug-in: catalogue it with the 32-bit ambrelink-catalog", outcome.message);
    EXPECT_TRUE(records.empty()) << "nothing is written for it";
#endif
    std::remove(path.c_str());
}

// Names that differ only after the point where registration cuts them
// would stand in a host's list as one.
TEST_F(CatalogAdd, NamesAreMadeUniqueAsTheyStandOnceRegistrationHasCutThem) {
    const std::string common = "Orchestral Reverb Hall Edition Deluxe Stereo Processor Version ";
    ASSERT_GT(common.size(), 57u);
    AddOutcome first = add("gain", common + "1");
    AddOutcome second = add("passthrough", common + "2");
    AddOutcome third = add("chunky", common + "3");
    for (const AddOutcome* outcome : {&first, &second, &third}) ASSERT_EQ(AddResult::Added, outcome->result);
    EXPECT_EQ(common + "1", first.record.fullName) << "the first keeps its name";
    const size_t kept = ambrelink_catalog::distinctNameLength;
    EXPECT_EQ(common.substr(0, kept - 4) + " (2)", second.record.fullName);
    EXPECT_EQ(common.substr(0, kept - 4) + " (3)", third.record.fullName);
    // The filter names ("VST " and 57 characters) and the soft-synth
    // descriptions ("VST ", 50 characters and the width) differ.
    for (const std::string& cut : {std::string("57"), std::string("50")}) {
        const size_t length = std::stoul(cut);
        EXPECT_NE(first.record.fullName.substr(0, length), second.record.fullName.substr(0, length)) << cut;
        EXPECT_NE(second.record.fullName.substr(0, length), third.record.fullName.substr(0, length)) << cut;
    }
}

#ifdef _WIN32
// The same file by its 8.3 short name is the same plug-in.
TEST_F(CatalogAdd, AFileGivenByItsShortNameIsTheOneAlreadyCatalogued) {
    const std::string longName = scratchPath("long plug-in name.dll");
    ASSERT_TRUE(CopyFileA(testing_support::pluginPath("gain").c_str(), longName.c_str(), FALSE));
    char shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(longName.c_str(), shortName, sizeof shortName), 0u);
    ASSERT_NE(longName, shortName);
    AddOutcome first = ambrelink_catalog::addPlugin(context, shortName, "", std::nullopt);
    ASSERT_EQ(AddResult::Added, first.result) << first.message;
    EXPECT_EQ(longName, first.record.fullPath) << "the entry keeps the long form";
    std::string upper = longName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& again : {longName, upper}) {
        AddOutcome outcome = ambrelink_catalog::addPlugin(context, again, "", std::nullopt);
        EXPECT_EQ(AddResult::AlreadyPresent, outcome.result) << again;
    }
    DeleteFileA(longName.c_str());
}

// The folders a scan looks in by default are those of this program's
// width: the 64-bit program passes the 32-bit one by, and the 32-bit one
// (on 64-bit Windows) the 64-bit one.
TEST_F(CatalogAdd, TheUsualFoldersAreThoseOfThisProgramsWidth) {
    char own[MAX_PATH] = {}, other[MAX_PATH] = {};
    GetEnvironmentVariableA("ProgramFiles", own, sizeof own);
    GetEnvironmentVariableA(sizeof(void*) == 8 ? "ProgramFiles(x86)" : "ProgramW6432", other, sizeof other);
    if (!other[0] || std::string(own) == other) GTEST_SKIP() << "one Program Files folder here";
    const std::string ownFolder = std::string(own) + "\\VSTPlugins";
    const std::string otherFolder = std::string(other) + "\\VSTPlugins";
    const bool ownExisted = CreateDirectoryA(ownFolder.c_str(), nullptr) == 0;
    const bool otherExisted = CreateDirectoryA(otherFolder.c_str(), nullptr) == 0;
    const std::vector<std::string> folders = ambrelink_catalog::usualPluginFolders();
    if (!ownExisted) RemoveDirectoryA(ownFolder.c_str());
    if (!otherExisted) RemoveDirectoryA(otherFolder.c_str());
    EXPECT_NE(folders.end(), std::find(folders.begin(), folders.end(), ownFolder));
    EXPECT_EQ(folders.end(), std::find(folders.begin(), folders.end(), otherFolder));
}
#endif

bool programRunning(unsigned long id) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return kill(static_cast<pid_t>(id), 0) == 0;
#endif
}

void endProgram(unsigned long id) {
#ifdef _WIN32
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
#else
    kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

// A program that a probed plug-in starts ends with the probe.
TEST_F(CatalogAdd, WhatAProbedPluginStartsEndsWithTheProbe) {
    const std::string pidFile = testing_support::pluginPath("leftprogram") + ".pid";
    std::remove(pidFile.c_str());
    AddOutcome outcome = add("leftprogram");
    ASSERT_EQ(AddResult::Added, outcome.result) << outcome.message;
    unsigned long started = 0;
    {
        std::ifstream in(pidFile);
        in >> started;
    }
    std::remove(pidFile.c_str());
    ASSERT_NE(0u, started) << "the plug-in started its program";
    // Ending a process takes the system a moment.
    bool running = true;
    for (int wait = 0; wait < 100 && (running = programRunning(started)); ++wait) {
#ifdef _WIN32
        Sleep(20);
#else
        usleep(20000);
#endif
    }
    EXPECT_FALSE(running) << "the program the plug-in started still runs";
    if (running) endProgram(started);
}

}  // namespace
