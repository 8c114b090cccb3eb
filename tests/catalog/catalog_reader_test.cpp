// Reading the registry catalogue into the in-memory list.
#include "catalog/plugin_catalog.h"

#include "registry_catalogue.h"

#include <windows.h>
#include <objbase.h>

#ifndef _WIN32
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using ambrelink::pluginCatalog;
using ambrelink::PluginEntry;
using testing_support::CataloguedPlugin;
using testing_support::RegistryCatalogue;

constexpr GUID filterId = {0x5A1E0001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
constexpr GUID pageId = {0x5A1E0002, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};

class CatalogReader : public ::testing::Test {
protected:
    void TearDown() override { ambrelink::clearCatalog(); }

    std::vector<std::string> dosNamesRead() {
        ambrelink::loadCatalog();
        std::vector<std::string> names;
        for (const PluginEntry& entry : pluginCatalog) names.push_back(entry.DosName);
        return names;
    }

    const PluginEntry& onlyEntry() {
        ambrelink::loadCatalog();
        EXPECT_EQ(1u, pluginCatalog.size());
        static const PluginEntry none{};
        return pluginCatalog.empty() ? none : *pluginCatalog.begin();
    }

    RegistryCatalogue registry;
};

TEST_F(CatalogReader, ReadsEveryValueOfAnEntry) {
    registry.add({"Gain", testing_support::classIdText(filterId), testing_support::classIdText(pageId), "Gain Deluxe",
                  "C:\\VST\\gain.dll"});
    const char* numbers[] = {"uniqueId", "isVst", "isSynth", "wantEvents", "numInputs", "numOutputs",
                             "numPrograms", "numParams", "progsChunks", "registerAsPlug", "registerAsSynth",
                             "cxEditor", "cyEditor", "defMidiChan", "extMidiMode", "forceStereo", "addVstPrefix"};
    DWORD value = 100;
    for (const char* name : numbers) registry.setNumber("Gain", name, value++);
    registry.setNumber("Gain", "defMidiPort", 0xFFFFFFFFu);
    registry.setString("Gain", "defMidiPortName", "Keyboard In");

    const PluginEntry& entry = onlyEntry();
    EXPECT_TRUE(IsEqualGUID(filterId, entry.clsidPlug));
    EXPECT_TRUE(IsEqualGUID(pageId, entry.clsidProps));
    EXPECT_STREQ("Gain Deluxe", entry.FullName);
    EXPECT_STREQ("C:\\VST\\gain.dll", entry.FullPath);
    EXPECT_STREQ("Gain", entry.DosName);
    const int32_t read[] = {entry.uniqueId, entry.isVst, entry.isSynth, entry.wantEvents, entry.numInputs,
                            entry.numOutputs, entry.numPrograms, entry.numParams, entry.progsChunks,
                            entry.registerAsPlug, entry.registerAsSynth, entry.cxEditor, entry.cyEditor,
                            entry.defMidiChan, entry.extMidiMode, entry.forceStereo, entry.addVstPrefix};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(100 + i, read[i]) << numbers[i];
    EXPECT_EQ(-1, entry.defMidiPort);
    EXPECT_STREQ("Keyboard In", entry.defMidiPortName);
    EXPECT_EQ(0, entry.isBad);
}

TEST_F(CatalogReader, MissingValuesLeaveTheFieldEmptyAndTheEntryIsKept) {
    registry.setNumber("Sparse", "cxEditor", 320);
    const PluginEntry& entry = onlyEntry();
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, entry.clsidPlug));
    EXPECT_TRUE(IsEqualGUID(GUID_NULL, entry.clsidProps));
    EXPECT_STREQ("", entry.FullName);
    EXPECT_STREQ("", entry.FullPath);
    EXPECT_STREQ("", entry.DosName);
    EXPECT_EQ(320, entry.cxEditor);
    EXPECT_EQ(0, entry.cyEditor);
    EXPECT_EQ(0, entry.defMidiPort);
}

TEST_F(CatalogReader, ClassIdentifiersThatDoNotParseStayAllZero) {
    struct Case {
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"{5a1e0001-1111-4222-8333-444455556601}", true},  // lower case is the same identifier
        {"5A1E0001-1111-4222-8333-444455556601", false},   // no braces
        {"{5A1E0001-1111-4222-8333-44445555660}", false},  // one digit short
        {"{5A1E0001-1111-4222-8333-444455556601}" + std::string(40, ' '), false},  // longer than the text buffer
        {"", false},
    };
    for (const Case& c : cases) {
        registry.remove();
        registry.setString("Ids", "clsidPlug", c.text);
        registry.setString("Ids", "clsidProps", c.text);
        const PluginEntry& entry = onlyEntry();
        const GUID& expected = c.parses ? filterId : GUID_NULL;
        EXPECT_TRUE(IsEqualGUID(expected, entry.clsidPlug)) << c.text;
        EXPECT_TRUE(IsEqualGUID(expected, entry.clsidProps)) << c.text;
    }
}

TEST_F(CatalogReader, StringsLongerThanTheirFieldAreCutToFit) {
    std::string longName(300, 'n');
    std::string exactPath(259, 'p');
    registry.setString("Long", "FullName", longName);
    registry.setString("Long", "FullPath", exactPath);
    registry.setString("Long", "DosName", "ElevenChars+more");
    registry.setNumber("Long", "cxEditor", 640);
    const PluginEntry& entry = onlyEntry();
    EXPECT_EQ(longName.substr(0, 259), entry.FullName);
    EXPECT_EQ(exactPath, entry.FullPath);
    EXPECT_STREQ("ElevenChars", entry.DosName);
    EXPECT_EQ(640, entry.cxEditor);  // the values after them are still read
}

TEST_F(CatalogReader, EntriesMarkedBadAreLeftOut) {
    registry.setString("A", "DosName", "A");
    registry.setString("B", "DosName", "B");
    registry.setNumber("B", "isBad", 1);
    registry.setString("C", "DosName", "C");
    registry.setNumber("C", "isBad", 0);
    registry.setString("D", "DosName", "D");
    registry.setNumber("D", "isBad", 0x80000000u);
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), dosNamesRead());
}

TEST_F(CatalogReader, KeepsTheRegistryOrderIncludingDuplicateIdentifiers) {
    for (const char* name : {"Delta", "Alpha", "Charlie", "Bravo"}) {
        registry.setString(name, "DosName", name);
        registry.setString(name, "clsidPlug", testing_support::classIdText(filterId));
    }
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Bravo", "Charlie", "Delta"}), dosNamesRead());
}

TEST_F(CatalogReader, ASubKeyNameOf64CharactersEndsTheEnumeration) {
    std::string name63 = "B" + std::string(62, 'x');
    std::string name64 = "C" + std::string(63, 'x');
    registry.setString("A", "DosName", "A");
    registry.setString(name63, "DosName", "B63");
    registry.setString(name64, "DosName", "C64");
    registry.setString("D", "DosName", "D");  // enumerated after the long name: never read
    EXPECT_EQ((std::vector<std::string>{"A", "B63"}), dosNamesRead());
}

TEST_F(CatalogReader, AMissingOrEmptyCatalogueKeyGivesAnEmptyCatalogue) {
    ambrelink::loadCatalog();
    EXPECT_TRUE(pluginCatalog.empty());
    registry.createEmptyKey();
    ambrelink::loadCatalog();
    EXPECT_TRUE(pluginCatalog.empty());
}

#ifndef _WIN32
// The machine's keys are read-only for a user without administrator rights:
// the catalogue is read all the same.
TEST_F(CatalogReader, AUserWhoMayOnlyReadTheMachineKeysStillGetsTheCatalogue) {
    registry.add({"Gain", testing_support::classIdText(filterId), testing_support::classIdText(pageId), "Gain Deluxe",
                  "C:\\VST\\gain.dll"});
    registry.setNumber("Gain", "cxEditor", 320);
    compat::setMachineKeysReadOnly(true);
    ambrelink::loadCatalog();
    compat::setMachineKeysReadOnly(false);
    ASSERT_EQ(1u, pluginCatalog.size());
    EXPECT_STREQ("Gain Deluxe", pluginCatalog.begin()->FullName);
    EXPECT_TRUE(IsEqualGUID(filterId, pluginCatalog.begin()->clsidPlug));
    EXPECT_EQ(320, pluginCatalog.begin()->cxEditor);
}
#endif

#ifdef _WIN32
// A 64-bit process and a 32-bit one see their own views of the machine's
// software keys, each with its width's catalogue. On 64-bit Windows each DLL
// reads both: its own view's entries first, then the other view's, marked
// as that view's, without those whose classes are the own entries'. With
// one view (32-bit Windows) there is one catalogue.
TEST_F(CatalogReader, ReadsItsOwnViewsCatalogueThenTheOtherViewsWithoutTheClassesItHas) {
    BOOL wow64 = FALSE;
    const bool twoViews = sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    constexpr GUID otherFilter = {0x5A1E0003, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x03}};
    constexpr GUID otherPage = {0x5A1E0004, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x04}};
    RegistryCatalogue other(otherView);
    other.add({"OtherWidth", testing_support::classIdText(otherFilter), testing_support::classIdText(otherPage),
               "Other Width", "C:\\VST\\other.dll"});
    other.add({"SameClass", testing_support::classIdText(filterId), testing_support::classIdText(otherPage),
               "Same Class", "C:\\VST\\same.dll"});
    registry.add({"OwnWidth", testing_support::classIdText(filterId), testing_support::classIdText(pageId), "Own Width",
                  "C:\\VST\\own.dll"});

    ambrelink::loadCatalog();
    std::vector<std::pair<std::string, REGSAM>> read;
    for (const PluginEntry& entry : pluginCatalog) read.emplace_back(entry.DosName, entry.catalogueView);
    std::vector<std::pair<std::string, REGSAM>> expected = {{"OwnWidth", 0}};
    if (twoViews) expected.emplace_back("OtherWidth", otherView);
    EXPECT_EQ(expected, read);
}
#endif

TEST_F(CatalogReader, ReadingAgainReplacesWhatWasRead) {
    registry.setString("A", "DosName", "A");
    registry.setString("B", "DosName", "B");
    EXPECT_EQ(2u, dosNamesRead().size());
    registry.remove();
    registry.setString("C", "DosName", "C");
    EXPECT_EQ((std::vector<std::string>{"C"}), dosNamesRead());
}

}  // namespace
