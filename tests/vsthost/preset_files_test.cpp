// Preset (".fxp") and bank (".fxb") files: the layouts byte for byte, round
// trips through our writers and readers, files of other writers and of this
// library's older writer, and every refusal with its message and nothing
// changed in the plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shown_boxes.h"
#include "test_paths.h"
#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;
using testing_support::errorBox;
using testing_support::ShownBox;
using testing_support::ShownBoxes;

namespace {

using Bytes = std::vector<uint8_t>;

// Shown when a preset's opening mark is wrong, when the file is too short for what it declares, or
// when a stored value is not a finite number.
const ShownBox message1 =
    errorBox("Ambrelink Error", "The effect file you tried to load is not a valid VST Preset file (#1).");
// Shown when the opening mark is right but the second mark, at offset 8, is not one this plug-in
// can take.
const ShownBox message2 =
    errorBox("Ambrelink Error", "The effect file you tried to load is not a valid VST Preset file (#2).");
const ShownBox message3 = errorBox("Ambrelink Error", "The effect file you tried to load is not for this plug-in.");
// Covers a bank's structure as a whole, including a damaged preset inside it; a bank made for
// another plug-in gets message3 instead.
const ShownBox message4 = errorBox("Ambrelink Error", "The effect file you tried to load is not a valid VST Bank file.");

// A file of this test's own, so that test programs running side by side
// never share one.
std::string scratch(const std::string& name) {
    return testing_support::buildPath("tests/vsthost/fx_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                      "_" + name);
}

// Takes the save method as a member pointer, so presets and banks share one path. The test opens
// and closes the stream itself, and the file is closed before it is read back so that buffered
// bytes are in it.
Bytes saveWith(VstHost& host, void (VstHost::*save)(std::FILE*)) {
    const std::string path = scratch("saved");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, file);
    if (!file) return {};
    (host.*save)(file);
    std::fclose(file);
    file = std::fopen(path.c_str(), "rb");
    Bytes bytes;
    // c is an int so that a 0xFF byte is not mistaken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}
Bytes savePreset(VstHost& host) { return saveWith(host, &VstHost::savePreset); }
Bytes saveBank(VstHost& host) { return saveWith(host, &VstHost::saveBank); }

// Loads the bytes as a file and returns the boxes shown meanwhile.
std::vector<ShownBox> loadWith(VstHost& host, void (VstHost::*load)(std::FILE*), const Bytes& bytes) {
    const std::string path = scratch("loaded");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(nullptr, file);
    if (!file) return {};
    // An empty vector may have a null data pointer, so nothing is written for it and the file
    // stays empty.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    file = std::fopen(path.c_str(), "rb");
    // Created only now, so that it covers the load and nothing earlier.
    ShownBoxes shown;
    (host.*load)(file);
    std::fclose(file);
    return shown.boxes();
}
std::vector<ShownBox> loadPreset(VstHost& host, const Bytes& bytes) { return loadWith(host, &VstHost::loadPreset, bytes); }
std::vector<ShownBox> loadBank(VstHost& host, const Bytes& bytes) { return loadWith(host, &VstHost::loadBank, bytes); }

// Big-endian pieces of expected files.
void put(Bytes& out, uint32_t value) {
    // The highest byte goes first: 60 becomes 00 00 00 3C.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
// Copies exactly four characters and no terminator; a shorter string would be read past its end.
void putText(Bytes& out, const char* fourCharacters) { out.insert(out.end(), fourCharacters, fourCharacters + 4); }
void putFloat(Bytes& out, float value) {
    // The bits are copied rather than converted, so 0.5 is stored as 3F 00 00 00.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put(out, bits);
}
// Fills up with zeros to the width. The name must not be longer than that, as the unsigned
// subtraction would wrap round to a huge count. A name of exactly 28 characters gets no zero at
// all.
void putName(Bytes& out, const std::string& name, size_t width = 28) {
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), width - name.size(), 0);
}
uint32_t at(const Bytes& bytes, size_t offset) {
    // The first byte is widened before its shift, because from 0x80 up it would not fit a signed
    // int. Offsets are not checked, so callers test the size first.
    return static_cast<uint32_t>(bytes[offset]) << 24 | bytes[offset + 1] << 16 | bytes[offset + 2] << 8 |
           bytes[offset + 3];
}
void setAt(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The files as the VST 2 layouts lay them out, big-endian, built here field
// by field. A program (preset): "CcnK", the byte size of what follows it,
// "FxCk" for parameter values or "FPCh" for an opaque chunk, the format
// version, the plug-in's identifier and version, the parameter count, a
// 28-byte name, then the values, or the chunk's size and bytes. A bank:
// "CcnK", the byte size, "FxBk" for programs of parameter values or "FBCh"
// for an opaque chunk, the format version, the identifier and version, the
// program count, 128 reserved bytes, then the programs one after another,
// or the chunk's size and bytes.
const uint32_t spyId = 0x53707921;
const uint32_t gainId = 0x416d476e;
const uint32_t chunkyId = 0x416d4368;

// A parameter preset for the spy's id.
Bytes parameterPreset(uint32_t id, const std::string& name, const std::vector<float>& values,
                      const char* fxMagic = "FxCk") {
    Bytes out;
    putText(out, "CcnK");
    // The size field leaves out the mark and itself, 8 bytes. The file is 28 bytes of header, 28
    // of name and 4 per value, so three values make 68 bytes and a field of 60.
    put(out, 48 + 4 * static_cast<uint32_t>(values.size()));
    putText(out, fxMagic);
    put(out, 1);
    put(out, id);
    put(out, 1);
    put(out, static_cast<uint32_t>(values.size()));
    putName(out, name);
    for (float v : values) putFloat(out, v);
    return out;
}

Bytes chunkPreset(uint32_t id, const std::string& name, const Bytes& chunk, uint32_t parameters,
                  const char* fxMagic = "FPCh") {
    Bytes out;
    putText(out, "CcnK");
    put(out, 52 + static_cast<uint32_t>(chunk.size()));
    putText(out, fxMagic);
    put(out, 1);
    put(out, id);
    put(out, 1);
    put(out, parameters);
    putName(out, name);
    put(out, static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

Bytes bankHeader(uint32_t id, uint32_t programs, uint32_t byteSize, const char* fxMagic = "FxBk") {
    Bytes out;
    putText(out, "CcnK");
    put(out, byteSize);
    putText(out, fxMagic);
    put(out, 1);
    put(out, id);
    put(out, 1);
    put(out, programs);
    return out;
}

// The host is declared last and so destroyed first, while the owner it was given and the spy still
// exist.
class PresetFiles : public ::testing::Test {
protected:
    void load(const std::string& settings) {
        // A failed ASSERT leaves only this helper, not the test that called it. The log is cleared
        // so that tests see just the requests that follow the load.
        ASSERT_TRUE(loadSpy(spy, host, "askinentry=0 " + settings));
        spy.clearLog();
    }
    std::string programName(int32_t index) {
        char text[64];
        host.getProgramName(index, text);
        return text;
    }

    Spy spy;
    TestOwner owner;
    VstHost host{owner};
};

TEST_F(PresetFiles, AParameterPresetIs68BytesAndItsBankOfTwo292InTheStandardLayouts) {
    load("programs=2 params=3");
    host.setParameter(1, 0.5f);
    const Bytes preset = savePreset(host);
    EXPECT_EQ(parameterPreset(spyId, "Spy 0", {0.0f, 0.5f, 0.0f}), preset);
    ASSERT_EQ(68u, preset.size());
    EXPECT_EQ(60u, at(preset, 4));

    spy.clearLog();
    const Bytes bank = saveBank(host);
    ASSERT_EQ(292u, bank.size());
    Bytes expected = bankHeader(spyId, 2, 284);
    expected.insert(expected.end(), 128, 0);
    for (const char* name : {"Spy 0", "Spy 1"}) {
        Bytes one = parameterPreset(spyId, name, {0.0f, 0.5f, 0.0f});
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(expected, bank);
    // Through every program and back to the one that was current.
    EXPECT_EQ((std::vector<std::string>{"request 2 0 0 null 0", "request 2 1 1 null 0", "request 2 0 0 null 0"}),
              spy.linesStartingWith("request 2 "));
}

TEST_F(PresetFiles, AChunkPresetOfAHundredBytesIs160BytesAndItsBank260InTheStandardLayouts) {
    load("programs=2 chunks=1 chunksize=100");
    Bytes chunk(100);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>('a' + i % 26);
    const Bytes preset = savePreset(host);
    EXPECT_EQ(chunkPreset(spyId, "Spy 0", chunk, 2), preset);
    EXPECT_EQ(160u, preset.size());
    EXPECT_EQ(152u, at(preset, 4));
    // The program is asked for before the chunk, whose memory is valid only
    // until the plug-in's next request.
    std::vector<std::string> requests = spy.linesStartingWith("request ");
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("request 3 0 0 null 0", requests[0]);
    EXPECT_EQ("request 23 1 0 ptr 0", requests[1]);

    spy.clearLog();
    const Bytes bank = saveBank(host);
    Bytes expected = bankHeader(spyId, 2, 252, "FBCh");
    expected.insert(expected.end(), 128, 0);
    put(expected, 100);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(expected, bank);
    EXPECT_EQ(260u, bank.size());
    requests = spy.linesStartingWith("request ");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ("request 3 0 0 null 0", requests[0]);
    EXPECT_EQ("request 23 0 0 ptr 0", requests[1]);
}

TEST_F(PresetFiles, ABadChunkFromThePlugInIsWrittenEmpty) {
    for (const char* settings : {"chunks=1 chunksize=-7", "chunks=1 chunksize=30 nullchunk=1"}) {
        SCOPED_TRACE(settings);
        load(settings);
        EXPECT_EQ(chunkPreset(spyId, "Spy 0", {}, 2), savePreset(host));
        Bytes expected = bankHeader(spyId, 3, 152, "FBCh");
        expected.insert(expected.end(), 128, 0);
        put(expected, 0);
        EXPECT_EQ(expected, saveBank(host));
    }
}

TEST_F(PresetFiles, OurPlugInsComeBackFromOurOwnFiles) {
    // Gain: a preset, then the whole bank.
    VstHost gain(owner);
    gain.load(testing_support::pluginPath("gain").c_str());
    ASSERT_TRUE(gain.isLoaded());
    gain.setProgram(1);
    gain.setParameter(0, 0.125f);
    gain.setProgramName(1, "Softer");
    const Bytes preset = savePreset(gain);
    gain.setParameter(0, 0.9f);
    // The preset was saved from program 1 but is loaded into program 2, which shows that a preset
    // goes to whichever program is current.
    gain.setProgram(2);
    EXPECT_TRUE(loadPreset(gain, preset).empty());
    EXPECT_EQ(0.125f, gain.getParameter(0));
    char name[64];
    gain.getProgramName(2, name);
    EXPECT_STREQ("Softer", name);  // the current program takes the preset's name

    gain.setProgram(0);
    const Bytes bank = saveBank(gain);
    // Values and names of all three programs are spoiled, so that the comparison of the saved
    // banks fails if any one of them is not restored.
    for (int p = 0; p < 3; ++p) {
        gain.setProgram(p);
        gain.setParameter(0, 0.01f * static_cast<float>(p));
        gain.setParameter(1, 0.02f);
        gain.setProgramName(p, "changed");
    }
    gain.setProgram(2);
    EXPECT_TRUE(loadBank(gain, bank).empty());
    // The bank was saved with program 0 current, yet loading it keeps the selection made just
    // before the load.
    EXPECT_EQ(2, gain.getProgram());
    // Equal bytes although program 0 was current at the first save and program 2 is now: the
    // current program leaves no trace in the file.
    EXPECT_EQ(bank, saveBank(gain));

    // Chunky: its preset and bank chunks.
    VstHost chunky(owner);
    chunky.load(testing_support::pluginPath("chunky").c_str());
    ASSERT_TRUE(chunky.isLoaded());
    chunky.setParameter(0, 0.25f);
    const Bytes chunkPresetFile = savePreset(chunky);
    const Bytes chunkBankFile = saveBank(chunky);
    chunky.setParameter(0, 0.75f);
    EXPECT_TRUE(loadPreset(chunky, chunkPresetFile).empty());
    EXPECT_EQ(0.25f, chunky.getParameter(0));
    chunky.setProgram(1);
    chunky.setParameter(0, 0.125f);
    EXPECT_TRUE(loadBank(chunky, chunkBankFile).empty());
    EXPECT_EQ(1, chunky.getProgram());  // the bank ends on the program that was current
    // Program 1 had not been touched when the bank was saved, so its 0.5 from then replaces the
    // 0.125 set since.
    EXPECT_EQ(0.5f, chunky.getParameter(0));
    // Returns to the program that was current when the bank was saved, so that both files are
    // taken from the same state.
    chunky.setProgram(0);
    EXPECT_EQ(chunkBankFile, saveBank(chunky));
}

// Chunk files as other hosts write them ("FPCh" presets, "FBCh" banks with
// the chunk after 128 reserved bytes) and as this library wrote them
// before ("FxCk" chunk presets, "FxCh" banks with 28 reserved bytes).
TEST_F(PresetFiles, ChunkFilesOfOtherHostsAndOfOurOlderWriterAreRead) {
    VstHost chunky(owner);
    chunky.load(testing_support::pluginPath("chunky").c_str());
    ASSERT_TRUE(chunky.isLoaded());
    struct Layout {
        const char* writer;
        const char* presetMagic;
        const char* bankMagic;
        size_t reserved;
    };
    const Layout layouts[] = {{"other hosts", "FPCh", "FBCh", 128}, {"our older writer", "FxCk", "FxCh", 28}};
    float level = 0.25f;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.writer);
        level += 0.125f;
        Bytes presetChunk = {'c', 'h', 'u', 'n', 'k', 'y', 'P', 0, 0, 0, 0, 0};
        std::memcpy(presetChunk.data() + 8, &level, 4);  // the plug-in's own byte order
        EXPECT_TRUE(loadPreset(chunky, chunkPreset(chunkyId, "Other", presetChunk, 1, layout.presetMagic)).empty());
        EXPECT_EQ(level, chunky.getParameter(0));

        void* data = nullptr;
        const int32_t size = chunky.getChunk(false, &data);
        ASSERT_GT(size, 0);
        const Bytes chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        chunky.setParameter(0, 0.875f);
        Bytes bank = bankHeader(chunkyId, 2, static_cast<uint32_t>(24 + layout.reserved + size), layout.bankMagic);
        bank.insert(bank.end(), layout.reserved, 0);
        put(bank, static_cast<uint32_t>(size));
        bank.insert(bank.end(), chunk.begin(), chunk.end());
        EXPECT_TRUE(loadBank(chunky, bank).empty());
        EXPECT_EQ(level, chunky.getParameter(0));
    }
}

// A chunk plug-in has parameters too, and other hosts may keep them in a
// parameter preset or bank ("FxCk", "FxBk"): the values reach the
// parameters, whatever the byte size field says (some hosts write 0), and
// nothing of the file is taken for a chunk.
TEST_F(PresetFiles, ParameterFilesOfOtherHostsReachAChunkPlugInsParameters) {
    VstHost chunky(owner);
    chunky.load(testing_support::pluginPath("chunky").c_str());
    ASSERT_TRUE(chunky.isLoaded());
    for (uint32_t byteSize : {0u, 52u}) {
        SCOPED_TRACE(byteSize);
        for (float level : {0.375f, 0.0f}) {
            chunky.setParameter(0, 0.875f);
            Bytes preset = parameterPreset(chunkyId, "Level only", {level});
            setAt(preset, 4, byteSize);
            EXPECT_TRUE(loadPreset(chunky, preset).empty());
            EXPECT_EQ(level, chunky.getParameter(0));
            char name[64];
            chunky.getProgramName(chunky.getProgram(), name);
            EXPECT_STREQ("Level only", name);
        }
    }

    // A bank of two programs: each preset to its own.
    Bytes bank = bankHeader(chunkyId, 2, 0);
    bank.insert(bank.end(), 128, 0);
    for (float level : {0.25f, 0.625f}) {
        const Bytes one = parameterPreset(chunkyId, "Banked", {level});
        bank.insert(bank.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(loadBank(chunky, bank).empty());
    EXPECT_EQ(0, chunky.getProgram());
    EXPECT_EQ(0.25f, chunky.getParameter(0));
    chunky.setProgram(1);
    EXPECT_EQ(0.625f, chunky.getParameter(0));
}

// A parameter bank this library wrote before, under "FxCh".
TEST_F(PresetFiles, AParameterBankOfOurOlderWriterStillLoads) {
    load("programs=2 params=3");
    Bytes parameterBank = bankHeader(spyId, 2, 148 + 2 * 68, "FxCh");
    parameterBank.insert(parameterBank.end(), 128, 0);
    for (const char* name : {"Older 0", "Older 1"}) {
        const Bytes one = parameterPreset(spyId, name, {0.25f, 0.5f, 0.75f});
        parameterBank.insert(parameterBank.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(loadBank(host, parameterBank).empty());
    EXPECT_EQ((std::vector<std::string>{"name Older 0", "name Older 1"}), spy.linesStartingWith("name "));
    EXPECT_EQ(0.75f, host.getParameter(2));
}


// Many plug-ins have no programs: a bank holds their current values as one
// preset, as other hosts write it, and gives them back.
TEST_F(PresetFiles, APlugInWithoutProgramsKeepsItsValuesInABankOfOnePreset) {
    load("programs=0 params=3");
    host.setParameter(0, 0.25f);
    host.setParameter(1, 0.5f);
    host.setParameter(2, 0.75f);
    Bytes expected = bankHeader(spyId, 1, 148 + 68);
    expected.insert(expected.end(), 128, 0);
    const Bytes one = parameterPreset(spyId, "", {0.25f, 0.5f, 0.75f});
    expected.insert(expected.end(), one.begin(), one.end());
    const Bytes bank = saveBank(host);
    EXPECT_EQ(expected, bank);

    auto valuesAre = [&](float a, float b, float c) {
        return host.getParameter(0) == a && host.getParameter(1) == b && host.getParameter(2) == c;
    };
    for (int p = 0; p < 3; ++p) host.setParameter(p, 0.0f);
    EXPECT_TRUE(loadBank(host, bank).empty());
    EXPECT_TRUE(valuesAre(0.25f, 0.5f, 0.75f));

    // The same preset under a program count of 0, as some hosts write it.
    Bytes countedNone = bank;
    setAt(countedNone, 24, 0);
    for (int p = 0; p < 3; ++p) host.setParameter(p, 0.0f);
    EXPECT_TRUE(loadBank(host, countedNone).empty());
    EXPECT_TRUE(valuesAre(0.25f, 0.5f, 0.75f));

    // Our older writer's bank for such a plug-in held no preset at all: it
    // loads and changes nothing.
    Bytes older = bankHeader(spyId, 0, 148, "FxCh");
    older.insert(older.end(), 128, 0);
    host.setParameter(1, 0.125f);
    EXPECT_TRUE(loadBank(host, older).empty());
    EXPECT_TRUE(valuesAre(0.25f, 0.125f, 0.75f));
}

// Every refusal: its message, and the plug-in and its program names as before.
TEST_F(PresetFiles, RefusedFilesShowTheirMessageAndChangeNothing) {
    load("programs=2 params=3");
    const Bytes preset = parameterPreset(spyId, "New", {0.25f, 0.5f, 0.75f});
    Bytes bank = bankHeader(spyId, 2, 292 - 8);
    bank.insert(bank.end(), 128, 0);
    for (int p = 0; p < 2; ++p) {
        Bytes one = parameterPreset(spyId, "New", {0.25f, 0.5f, 0.75f});
        bank.insert(bank.end(), one.begin(), one.end());
    }
    // Takes the bytes by value, so each case damages its own copy and the originals stay whole for
    // the loads at the end.
    auto changed = [](Bytes bytes, size_t offset, const char* fourCharacters) {
        std::memcpy(bytes.data() + offset, fourCharacters, 4);
        return bytes;
    };
    auto withValue = [](Bytes bytes, size_t offset, uint32_t value) {
        setAt(bytes, offset, value);
        return bytes;
    };
    struct Case {
        const char* name;
        bool isBank;
        Bytes file;
        ShownBox message;
    };
    // Offsets in a preset: 0 and 8 are the two marks, 16 the identifier, 24 the count and 56 the
    // first value. A bank's presets begin at 156, so 156 + 68 + 24 is the count of the second one
    // and 156 + 68 + 60 its second value, where 0x7FC00000 is a NaN. A fault there must be found
    // before the first preset is applied, or the plug-in would already have changed.
    std::vector<Case> cases = {
        {"preset chunk magic", false, changed(preset, 0, "CcnX"), message1},
        {"preset fx magic", false, changed(preset, 8, "FxBk"), message2},
        {"chunk preset on a parameter plug-in", false, changed(preset, 8, "FPCh"), message2},
        {"preset of another plug-in", false, withValue(preset, 16, gainId), message3},
        {"preset with more values than the file holds", false, withValue(preset, 24, 0x7FFFFFFF), message1},
        {"preset with a negative count", false, withValue(preset, 24, 0xFFFFFFFF), message1},
        {"empty preset file", false, {}, message1},
        {"bank chunk magic", true, changed(bank, 0, "XcnK"), message4},
        {"bank of another plug-in", true, withValue(bank, 16, gainId), message3},
        {"chunk bank on a parameter plug-in", true, changed(bank, 8, "FBCh"), message4},
        {"bank whose preset asks for more than the file holds", true, withValue(bank, 156 + 68 + 24, 0x7FFFFFF0),
         message4},
        {"bank with a negative program count", true, withValue(bank, 24, 0x80000000), message4},
        {"preset with a value that is no number", false, parameterPreset(spyId, "New", {0.25f, NAN, 0.75f}), message1},
        {"preset with an infinite value", false, parameterPreset(spyId, "New", {INFINITY, 0.5f, 0.75f}), message1},
        {"bank whose second preset holds a value that is no number", true, withValue(bank, 156 + 68 + 60, 0x7FC00000),
         message4},
    };
    // Every length from 0 to 67 bytes, so the cut falls at each position inside each field.
    for (size_t length = 0; length < preset.size(); ++length)
        cases.push_back({"preset cut short", false, Bytes(preset.begin(), preset.begin() + length), message1});
    // Steps of 7 give 42 lengths, 0 to 287, and since 7 is odd the cuts also fall inside the
    // four-byte fields. Those beyond 156 leave whole or partial presets in the file, and still
    // nothing may be loaded.
    for (size_t length = 0; length < bank.size(); length += 7)
        cases.push_back({"bank cut short", true, Bytes(bank.begin(), bank.begin() + length), message4});

    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.name) + ", " + std::to_string(test.file.size()) + " bytes");
        // The log and the change count start afresh for each case, so a failure is charged to the
        // file that caused it.
        spy.clearLog();
        owner.changedCount = 0;
#ifndef _WIN32
        const auto started = std::chrono::steady_clock::now();
#endif
        std::vector<ShownBox> shown = test.isBank ? loadBank(host, test.file) : loadPreset(host, test.file);
#ifndef _WIN32
        // Refused at once, whatever the counts ask for (under Wine the time
        // is the dialog bot's, reading and closing the box).
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
#endif
        EXPECT_EQ(std::vector<ShownBox>{test.message}, shown);
        EXPECT_TRUE(spy.linesStartingWith("setParameter").empty());
        EXPECT_TRUE(spy.linesStartingWith("name").empty());
        EXPECT_TRUE(spy.linesStartingWith("request 2 ").empty());  // no program selected
        EXPECT_EQ(0, owner.changedCount);
        // Read through the host, whose cached names must also be as they were.
        EXPECT_EQ("Spy 0", programName(0));
        EXPECT_EQ("Spy 1", programName(1));
    }
    // The untouched files load.
    EXPECT_TRUE(loadPreset(host, preset).empty());
    // The same bytes without the damage are accepted, so each refusal above came from the one
    // thing its case altered.
    EXPECT_TRUE(loadBank(host, bank).empty());
}

// A parameter's value is 0 to 1; real plug-ins throw or crash beyond it, so
// a stored value outside is brought to the nearer end.
TEST_F(PresetFiles, StoredValuesAreKeptToTheParametersRange) {
    load("programs=2 params=3");
    EXPECT_TRUE(loadPreset(host, parameterPreset(spyId, "Wide", {1.5f, -0.25f, 1.0000001f})).empty());
    // 148 is the 28 bytes of header plus 128 reserved less 8. The bank holds one preset for a
    // plug-in with two programs, and just that one is loaded: the log has three values from it
    // after the three from the single preset.
    Bytes bank = bankHeader(spyId, 1, 148 + 68);
    bank.insert(bank.end(), 128, 0);
    const Bytes one = parameterPreset(spyId, "Wide", {-3.0f, 0.5f, 2.0f});
    bank.insert(bank.end(), one.begin(), one.end());
    EXPECT_TRUE(loadBank(host, bank).empty());
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 1", "setParameter 1 0", "setParameter 2 1", "setParameter 0 0",
                                        "setParameter 1 0.5", "setParameter 2 1"}),
              spy.linesStartingWith("setParameter"));
}

// Unlike a damaged structure, which gets the whole bank refused beforehand, a foreign identifier
// in an inner preset is met only while loading, when the presets before it have already been
// applied.
TEST_F(PresetFiles, ABankLoadsAtMostOnePresetPerProgramAndGoesOnPastABadOne) {
    VstHost gain(owner);
    gain.load(testing_support::pluginPath("gain").c_str());
    ASSERT_TRUE(gain.isLoaded());
    // Five presets for the gain's three programs; the second one is another plug-in's.
    Bytes bank = bankHeader(gainId, 5, 148 + 5 * 64);
    bank.insert(bank.end(), 128, 0);
    for (int p = 0; p < 5; ++p) {
        Bytes one = parameterPreset(p == 1 ? spyId : gainId, "Loaded " + std::to_string(p),
                                    {0.1f * static_cast<float>(p + 1), 0.5f});
        bank.insert(bank.end(), one.begin(), one.end());
    }
    gain.setProgram(1);
    // Three reads for three programs. The preset at 156 loads. The one at 220 is refused at its
    // identifier, which leaves the stream at 240, and the third read finds no opening mark there.
    // The fourth and fifth presets are not tried, or there would be more boxes.
    EXPECT_EQ((std::vector<ShownBox>{message3, message1}), loadBank(gain, bank));
    EXPECT_EQ(1, gain.getProgram());
    char name[64];
    gain.getProgramName(0, name);
    EXPECT_STREQ("Loaded 0", name);
    // The failed preset stopped after its identifier; the next one is read
    // from there, as the file stands, and fails too.
    gain.getProgramName(1, name);
    // Programs 1 and 2 still have the names the gain came with.
    EXPECT_STREQ("Quiet", name);
    gain.getProgramName(2, name);
    EXPECT_STREQ("Hard Left", name);
}

TEST_F(PresetFiles, ABankOfSurplusPresetsKeepsTheLastProgramsOwn) {
    VstHost gain(owner);
    gain.load(testing_support::pluginPath("gain").c_str());
    ASSERT_TRUE(gain.isLoaded());
    Bytes bank = bankHeader(gainId, 5, 148 + 5 * 64);
    bank.insert(bank.end(), 128, 0);
    for (int p = 0; p < 5; ++p) {
        // Preset p carries the value 0.1 x (p + 1), so the value found later tells which preset it
        // came from.
        Bytes one = parameterPreset(gainId, "Loaded " + std::to_string(p), {0.1f * static_cast<float>(p + 1), 0.5f});
        bank.insert(bank.end(), one.begin(), one.end());
    }
    EXPECT_TRUE(loadBank(gain, bank).empty());
    char name[64];
    gain.getProgramName(2, name);
    EXPECT_STREQ("Loaded 2", name);
    gain.setProgram(2);
    // 0.3 belongs to preset 2. Had the two surplus presets been loaded onto the last program, it
    // would read 0.5 and be called "Loaded 4". The comparison allows for rounding, as 0.1f times 3
    // need not equal 0.3f exactly.
    EXPECT_FLOAT_EQ(0.3f, gain.getParameter(0));
}

TEST_F(PresetFiles, TheNameCacheEntryIsEndedAfterThePlugInRenamesItself) {
    load("programs=2 params=1 longname=1");
    // Makes program 1 current, so the preset's name goes to cache entry 1.
    host.setProgram(1);
    EXPECT_TRUE(loadPreset(host, parameterPreset(spyId, "Short", {0.5f})).empty());
    // The cache takes what the plug-in answers after the renaming, not the "Short" that was sent
    // to it.
    EXPECT_EQ(std::string(63, 'L'), programName(1));  // the plug-in's 64 letters, ended at 63
    EXPECT_EQ(std::vector<std::string>{"name Short"}, spy.linesStartingWith("name "));
}

TEST_F(PresetFiles, ANameFillingAllTwentyEightBytesIsTakenWhole) {
    load("programs=2 params=1");
    // The name leaves no zero in its field, and the next byte in the file is 3F, the start of 0.5.
    // A reader relying on a terminator would take that as a further character.
    EXPECT_TRUE(loadPreset(host, parameterPreset(spyId, "Exactly twenty-eight chars!!", {0.5f})).empty());
    EXPECT_EQ(std::vector<std::string>{"name Exactly twenty-eight chars!!"}, spy.linesStartingWith("name "));
}

TEST_F(PresetFiles, ANullStreamDoesNothing) {
    load("programs=2 params=3");
    ShownBoxes shown;
    host.loadPreset(nullptr);
    host.loadBank(nullptr);
    host.savePreset(nullptr);
    host.saveBank(nullptr);
    EXPECT_TRUE(shown.boxes().empty());
    // An empty log means that not even the current program was asked for before the stream was
    // found to be null.
    EXPECT_TRUE(spy.log().empty());
}

}  // namespace
