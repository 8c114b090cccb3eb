// The filter's saved state through its IPersistStream face: the byte
// format in both modes, round trips through a fresh filter, the dirty flag,
// the version text, and streams that are refused before anything reaches
// the plug-in.
#include "filter_fixture.h"
#include "memory_stream.h"
#include "test_paths.h"

#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "compat/media_params.h"

namespace {

using namespace filter_testing;
using test_graph::allBytesOf;
using test_graph::streamWith;

// Holds one reference to a COM object for a scope.
template <typename T> struct Held {
    T* object = nullptr;
    ~Held() {
        if (object) object->Release();
    }
    T* operator->() const { return object; }
    void** out() { return reinterpret_cast<void**>(&object); }
};

IPersistStream* persistOf(MadeFilter& filter, Held<IPersistStream>& held) {
    EXPECT_EQ(S_OK, filter.base->QueryInterface(IID_IPersistStream, held.out()));
    return held.object;
}

std::vector<uint8_t> saveState(MadeFilter& filter, BOOL clearDirty = TRUE) {
    Held<IPersistStream> persist;
    Held<IStream> stream;
    if (!persistOf(filter, persist)) return {};
    stream.object = streamWith({});
    EXPECT_EQ(S_OK, persist->Save(stream.object, clearDirty));
    return allBytesOf(stream.object);
}

HRESULT loadState(MadeFilter& filter, const std::vector<uint8_t>& bytes) {
    Held<IPersistStream> persist;
    Held<IStream> stream;
    if (!persistOf(filter, persist)) return E_NOINTERFACE;
    stream.object = streamWith(bytes);
    return persist->Load(stream.object);
}

// Little-endian pieces of an expected stream.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
void putFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(out, bits);
}
void putVersion(std::vector<uint8_t>& out, const char* text = "00000000000 ") {
    for (const char* c = text; *c; ++c) {
        out.push_back(static_cast<uint8_t>(*c));
        out.push_back(0);
    }
}
void putName(std::vector<uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), 64 - name.size(), 0);
}
uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The spy with 2 programs of 3 parameters, values set per program.
std::vector<uint8_t> expectedSpyState(const float values[2][3]) {
    std::vector<uint8_t> out;
    putVersion(out);
    put32(out, 180);
    put32(out, 0);
    put32(out, 2);
    put32(out, 3);
    for (int p = 0; p < 2; ++p) {
        putName(out, "Spy " + std::to_string(p));
        for (int j = 0; j < 3; ++j) putFloat(out, values[p][j]);
    }
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    return out;
}

// A parameter-mode state of one program record of three values, current
// program 0.
std::vector<uint8_t> oneRecordState(const std::string& name, float a, float b, float c) {
    std::vector<uint8_t> bytes;
    putVersion(bytes);
    put32(bytes, 28 + 64 + 12);
    put32(bytes, 0);
    put32(bytes, 1);
    put32(bytes, 3);
    putName(bytes, name);
    for (float value : {a, b, c}) putFloat(bytes, value);
    for (int i = 0; i < 3; ++i) put32(bytes, 0);
    return bytes;
}

TEST(SavedState, ParameterModeWritesEveryProgramIn204BytesAndReturnsToTheCurrentProgram) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 programs=2 params=3");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    filter->host->setParameter(1, 0.5f);  // the spy keeps one set of values for all programs
    spy.clearLog();

    Held<IPersistStream> persist;
    ULARGE_INTEGER size{};
    ASSERT_EQ(S_OK, persistOf(filter, persist)->GetSizeMax(&size));
    EXPECT_EQ(204u, size.QuadPart);

    std::vector<uint8_t> bytes = saveState(filter);
    const float values[2][3] = {{0, 0.5f, 0}, {0, 0.5f, 0}};
    EXPECT_EQ(expectedSpyState(values), bytes);
    // Every program was selected in turn, then the current one again.
    std::vector<std::string> selections = spy.linesStartingWith("request 2 ");
    EXPECT_EQ((std::vector<std::string>{"request 2 0 0 null 0", "request 2 1 1 null 0", "request 2 0 0 null 0"}),
              selections);
}

TEST(SavedState, ChunkModeWritesTheBankChunkAskedForAfterTheCurrentProgram) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 chunks=1 chunksize=1000");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    spy.clearLog();

    Held<IPersistStream> persist;
    ULARGE_INTEGER size{};
    ASSERT_EQ(S_OK, persistOf(filter, persist)->GetSizeMax(&size));
    EXPECT_EQ(1048u, size.QuadPart);
    spy.clearLog();
    std::vector<uint8_t> bytes = saveState(filter);
    ASSERT_EQ(1048u, bytes.size());
    EXPECT_EQ(1024u, get32(bytes, 24));
    EXPECT_EQ(1u, get32(bytes, 28));
    EXPECT_EQ(1000u, get32(bytes, 32));
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ('a' + i % 26, bytes[36 + i]) << i;
    EXPECT_EQ(0u, get32(bytes, 1036));
    // The bank chunk (index 0), asked for after the current program, so the
    // chunk's memory is read before the plug-in's next request.
    std::vector<std::string> requests = spy.linesStartingWith("request ");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ("request 3 0 0 null 0", requests[0]);
    EXPECT_EQ("request 23 0 0 ptr 0", requests[1]);
}

TEST(SavedState, ABadChunkFromThePlugInIsWrittenAsAnEmptyOne) {
    for (const char* settings : {"chunksize=-5", "chunksize=40 nullchunk=1"}) {
        SCOPED_TRACE(settings);
        SpyLog spy;
        ASSERT_TRUE(spy.ready());
        spy.reset(std::string("askinentry=0 chunks=1 ") + settings);
        ambrelink::PluginEntry entry = entryForPlugin("spy");
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        std::vector<uint8_t> bytes = saveState(filter);
        ASSERT_EQ(24u + 24u, bytes.size());
        EXPECT_EQ(24u, get32(bytes, 24));
        EXPECT_EQ(0u, get32(bytes, 32));
    }
}

TEST(SavedState, WithoutAPlugInTheStateIsTwentyEightBytes) {
    ambrelink::PluginEntry entry = entryFor(testing_support::buildPath("no-such-plugin.so"));
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    std::vector<uint8_t> expected;
    putVersion(expected);
    for (uint32_t value : {28u, 0u, 0u, 0u, 0u, 0u, 0u}) put32(expected, value);
    EXPECT_EQ(expected, saveState(filter));
    EXPECT_EQ(S_OK, loadState(filter, expected));
}

// Many plug-ins have no programs: their current values are kept as one
// program record and restored from it. A state written for such a plug-in
// with no record at all, as this library wrote them before, still loads.
TEST(SavedState, APlugInWithoutProgramsKeepsItsValuesInOneRecord) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 programs=0 params=3");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    const float values[3] = {0.25f, 0.5f, 0.75f};
    std::vector<uint8_t> bytes;
    {
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        for (int j = 0; j < 3; ++j) filter->host->setParameter(j, values[j]);
        Held<IPersistStream> persist;
        ULARGE_INTEGER size{};
        ASSERT_EQ(S_OK, persistOf(filter, persist)->GetSizeMax(&size));
        EXPECT_EQ(24u + 28u + 64u + 12u, size.QuadPart);
        bytes = saveState(filter);
    }
    EXPECT_EQ(oneRecordState("", values[0], values[1], values[2]), bytes);

    // Restored in a fresh filter, where the plug-in starts at 0.
    MadeFilter restored(entry);
    ASSERT_TRUE(restored.made());
    spy.clearLog();
    EXPECT_EQ(S_OK, loadState(restored, bytes));
    for (int j = 0; j < 3; ++j) EXPECT_EQ(values[j], restored->host->getParameter(j)) << j;
    EXPECT_TRUE(spy.linesStartingWith("name").empty());  // there is no program to rename

    std::vector<uint8_t> older;
    putVersion(older);
    put32(older, 28);
    put32(older, 0);
    put32(older, 0);
    put32(older, 3);
    put32(older, 0);
    put32(older, 0);
    put32(older, 0);
    restored->host->setParameter(1, 0.125f);
    EXPECT_EQ(S_OK, loadState(restored, older));
    EXPECT_EQ(0.125f, restored->host->getParameter(1));
}

TEST(SavedState, OurPlugInsComeBackInAFreshFilterWithTheSameBytes) {
    struct Case {
        const char* plugin;
        void (*change)(ambrelink::VstHost&);
    };
    const Case cases[] = {
        {"gain",
         [](ambrelink::VstHost& host) {
             host.setProgram(1);
             host.setParameter(0, 0.125f);
             host.setProgramName(1, "Softer");
             host.setProgram(2);
             host.setParameter(1, 0.75f);
         }},
        {"chunky",
         [](ambrelink::VstHost& host) {
             host.setParameter(0, 0.25f);
             host.setProgram(1);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.plugin);
        ambrelink::PluginEntry entry = entryForPlugin(test.plugin);
        MadeFilter original(entry);
        ASSERT_TRUE(original.made());
        test.change(*original->host);
        std::vector<uint8_t> saved = saveState(original);

        MadeFilter restored(entry);
        ASSERT_TRUE(restored.made());
        ASSERT_EQ(S_OK, loadState(restored, saved));
        EXPECT_EQ(saved, saveState(restored));
        ambrelink::VstHost& a = *original->host;
        ambrelink::VstHost& b = *restored->host;
        EXPECT_EQ(a.getProgram(), b.getProgram());
        for (int32_t p = 0; p < a.getNumPrograms(); ++p) {
            a.setProgram(p);
            b.setProgram(p);
            for (int32_t j = 0; j < a.getNumParams(); ++j) EXPECT_EQ(a.getParameter(j), b.getParameter(j)) << p << j;
        }
    }
}

TEST(SavedState, TheDirtyFlagFollowsChangesSavesAndLoads) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    Held<IPersistStream> persist;
    ASSERT_NE(nullptr, persistOf(filter, persist));
    EXPECT_EQ(S_OK, persist->IsDirty());
    std::vector<uint8_t> saved = saveState(filter, FALSE);
    EXPECT_EQ(S_OK, persist->IsDirty());
    saveState(filter, TRUE);
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    filter->host->setParameter(0, 0.5f);
    EXPECT_EQ(S_OK, persist->IsDirty());
    saveState(filter, TRUE);
    ASSERT_EQ(S_OK, loadState(filter, saved));
    EXPECT_EQ(S_OK, persist->IsDirty());

    CLSID classId{};
    EXPECT_EQ(S_OK, persist->GetClassID(&classId));
    EXPECT_TRUE(IsEqualGUID(testFilterClass, classId));
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, persist->GetSizeMax(nullptr));
}

// Each kind of change a host or its user makes marks the state changed
// after a save that cleared the flag.
TEST(SavedState, EveryKindOfChangeMakesTheFilterDirty) {
    struct FileOperations {
        void (ambrelink::VstHost::*save)(std::FILE*);
        void (ambrelink::VstHost::*load)(std::FILE*);
    };
    // Saves with one operation and loads the file back with the other.
    auto throughFile = [](ambrelink::VstHost& host, FileOperations operations) {
        const std::string path = testing_support::buildPath("tests/filter/dirty_" +
                                                            std::string(host.exchangesChunks() ? "chunk" : "parameter"));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        (host.*operations.save)(file);
        std::fclose(file);
        file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, file);
        (host.*operations.load)(file);
        std::fclose(file);
    };
    using Change = std::function<void(MadeFilter&)>;
    const std::pair<const char*, Change> changes[] = {
        {"a value set through IMediaParams",
         [](MadeFilter& filter) {
             IMediaParams* parameters = nullptr;
             ASSERT_EQ(S_OK, filter.base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
             EXPECT_EQ(S_OK, parameters->SetParam(0, 0.5f));
             parameters->Release();
         }},
        {"an envelope point applied while streaming",
         [](MadeFilter& filter) {
             IMediaParams* parameters = nullptr;
             ASSERT_EQ(S_OK, filter.base->QueryInterface(IID_IMediaParams, reinterpret_cast<void**>(&parameters)));
             MP_ENVELOPE_SEGMENT segment{0, 1, 0.0f, 0.5f, MP_CURVE_JUMP, 0};
             EXPECT_EQ(S_OK, parameters->AddEnvelope(0, 1, &segment));
             parameters->Release();
             EXPECT_FALSE(filter->isStateDirty());  // the schedule is not the plug-in's state
             useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2);
             filter->StartStreaming();
             std::vector<uint8_t> bytes(8 * 64, 0);
             EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
             filter->StopStreaming();
         }},
        {"a preset loaded",
         [&](MadeFilter& filter) {
             throughFile(*filter->host, {&ambrelink::VstHost::savePreset, &ambrelink::VstHost::loadPreset});
         }},
        {"a bank loaded",
         [&](MadeFilter& filter) {
             throughFile(*filter->host, {&ambrelink::VstHost::saveBank, &ambrelink::VstHost::loadBank});
         }},
    };
    for (const char* plugin : {"gain", "chunky"}) {
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(plugin) + ": " + what);
            ambrelink::PluginEntry entry = entryForPlugin(plugin);
            MadeFilter filter(entry);
            ASSERT_TRUE(filter.made());
            saveState(filter, TRUE);
            ASSERT_FALSE(filter->isStateDirty());
            change(filter);
            EXPECT_TRUE(filter->isStateDirty());
        }
    }
}

// A stream that changes a parameter through IMediaParams while the state is
// being written to it, as the host's other threads (or the user at the
// plug-in's controls) may at that very moment.
class StreamChangingAParameter : public test_graph::BreakingStream {
public:
    explicit StreamChangingAParameter(IMediaParams* parameters)
        : BreakingStream({}, SIZE_MAX, E_FAIL), parameters(parameters) {}
    STDMETHODIMP Write(const void* data, ULONG count, ULONG* done) override {
        if (++writes == 2) {  // the version text came first
            EXPECT_EQ(S_OK, parameters->SetParam(0, 0.75f));
        }
        return BreakingStream::Write(data, count, done);
    }

private:
    IMediaParams* parameters;
    int writes = 0;
};

TEST(SavedState, AChangeWhileTheStateIsSavedLeavesTheFilterDirty) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    Held<IPersistStream> persist;
    Held<IMediaParams> parameters;
    ASSERT_NE(nullptr, persistOf(filter, persist));
    ASSERT_EQ(S_OK, filter.base->QueryInterface(IID_IMediaParams, parameters.out()));
    ASSERT_EQ(S_OK, parameters->SetParam(0, 0.25f));
    StreamChangingAParameter stream(parameters.object);
    ASSERT_EQ(S_OK, persist->Save(&stream, TRUE));
    // The stream holds the value from before the change; the filter says it
    // changed since, so the host saves again.
    EXPECT_EQ(S_OK, persist->IsDirty());
    EXPECT_EQ(0.75f, filter->host->getParameter(0));
}

TEST(SavedState, AFailedWriteIsReportedAndKeepsTheFlag) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    Held<IPersistStream> persist;
    ASSERT_NE(nullptr, persistOf(filter, persist));
    for (size_t limit : {size_t{10}, size_t{100}}) {  // inside the version, inside the data
        test_graph::BreakingStream full({}, limit, STG_E_MEDIUMFULL);
        EXPECT_EQ(STG_E_MEDIUMFULL, persist->Save(&full, TRUE)) << limit;
        EXPECT_EQ(S_OK, persist->IsDirty()) << limit;
    }
    EXPECT_EQ(0, filter->host->getProgram());
}

// Version texts: any number loads like 0; anything else is refused.
TEST(SavedState, TheVersionTextIsReadAsANumberOrRefused) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 programs=2 params=3");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    const float values[2][3] = {};
    const std::vector<uint8_t> good = expectedSpyState(values);
    const std::vector<uint8_t> data(good.begin() + 24, good.end());

    struct Case {
        std::u16string version;
        HRESULT result;
        DWORD stored;
    };
    const Case cases[] = {
        {u"00000000007 ", S_OK, 7},
        {u"7\t", S_OK, 7},
        {u"-12\r", S_OK, static_cast<DWORD>(-12)},
        {u"-2147483648\n", S_OK, 0x80000000u},
        {std::u16string(u"42") + char16_t(0), S_OK, 42},
        {u"12x ", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"--1 ", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"+1 ", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"", VFW_E_INVALID_FILE_FORMAT, 0},  // the data begins with a byte that is no digit
    };
    for (const Case& test : cases) {
        std::vector<uint8_t> bytes;
        for (char16_t c : test.version) {
            bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        bytes.insert(bytes.end(), data.begin(), data.end());
        spy.clearLog();
        EXPECT_EQ(test.result, loadState(filter, bytes)) << bytes.size();
        if (test.result == S_OK)
            EXPECT_EQ(test.stored, filter->savedState.fileVersion());
        else
            EXPECT_TRUE(spy.log().empty());
    }

    // A stream that fails while the version is read gives that failure.
    Held<IPersistStream> persist;
    test_graph::BreakingStream broken(good, 6, STG_E_READFAULT);
    EXPECT_EQ(STG_E_READFAULT, persistOf(filter, persist)->Load(&broken));
}

TEST(SavedState, LoadReadsItsOwnBytesAndLeavesWhatFollows) {
    ambrelink::PluginEntry entry = entryForPlugin("gain");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    std::vector<uint8_t> bytes = saveState(filter);
    const size_t own = bytes.size();
    bytes.insert(bytes.end(), {'T', 'A', 'I', 'L'});
    Held<IPersistStream> persist;
    Held<IStream> stream;
    stream.object = streamWith(bytes);
    ASSERT_EQ(S_OK, persistOf(filter, persist)->Load(stream.object));
    EXPECT_EQ((std::vector<uint8_t>{'T', 'A', 'I', 'L'}), test_graph::restOf(stream.object));
    EXPECT_GT(own, 24u);
}

// Parse first, apply after: every cut-short stream, and every size or count
// that asks for more than the stream holds, is refused with nothing applied.
TEST(SavedState, ABrokenStreamIsRefusedBeforeAnythingReachesThePlugIn) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    for (const char* settings : {"askinentry=0 programs=2 params=3", "askinentry=0 chunks=1 chunksize=40"}) {
        SCOPED_TRACE(settings);
        spy.reset(settings);
        ambrelink::PluginEntry entry = entryForPlugin("spy");
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        const std::vector<uint8_t> good = saveState(filter, TRUE);
        Held<IPersistStream> persist;
        ASSERT_NE(nullptr, persistOf(filter, persist));

        for (size_t length = 0; length < good.size(); ++length) {
            spy.clearLog();
            std::vector<uint8_t> cut(good.begin(), good.begin() + length);
            ASSERT_EQ(VFW_E_INVALID_FILE_FORMAT, loadState(filter, cut)) << length;
            ASSERT_TRUE(spy.log().empty()) << length;
            ASSERT_EQ(S_FALSE, persist->IsDirty()) << length;
        }

        // Sizes and counts far beyond the stream, and negative ones.
        const bool chunks = std::string(settings).find("chunks=1") != std::string::npos;
        std::vector<size_t> countFields = chunks ? std::vector<size_t>{32} : std::vector<size_t>{32, 36};
        for (size_t field : countFields) {
            for (uint32_t value : {0x7FFFFFFFu, 0x10000000u, 0x80000000u, 0xFFFFFFFFu}) {
                std::vector<uint8_t> hostile = good;
                for (int i = 0; i < 4; ++i) hostile[field + i] = static_cast<uint8_t>(value >> (8 * i));
                spy.clearLog();
                const auto started = std::chrono::steady_clock::now();
                ASSERT_EQ(VFW_E_INVALID_FILE_FORMAT, loadState(filter, hostile)) << field << " " << value;
                EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
                ASSERT_TRUE(spy.log().empty());
            }
        }
        // A mode that is neither chunks nor parameters.
        std::vector<uint8_t> oddMode = good;
        oddMode[28] = 2;
        EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, loadState(filter, oddMode));
        // A read error inside the data is that error.
        test_graph::BreakingStream broken(good, 30, STG_E_READFAULT);
        EXPECT_EQ(STG_E_READFAULT, persist->Load(&broken));
        EXPECT_EQ(S_FALSE, persist->IsDirty());
        EXPECT_EQ(S_OK, loadState(filter, good));
    }
}

// A parameter's value is 0 to 1: a stored value beyond that is brought to
// the nearer end, and one that is no number at all refuses the state.
TEST(SavedState, StoredValuesAreKeptToTheParametersRange) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 programs=1 params=3");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    auto stateWith = [](float a, float b, float c) { return oneRecordState("Stored", a, b, c); };
    spy.clearLog();
    ASSERT_EQ(S_OK, loadState(filter, stateWith(1.5f, -0.25f, 1.0000001f)));
    EXPECT_EQ((std::vector<std::string>{"setParameter 0 1", "setParameter 1 0", "setParameter 2 1"}),
              spy.linesStartingWith("setParameter"));
    saveState(filter, TRUE);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        spy.clearLog();
        EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, loadState(filter, stateWith(0.5f, 0.5f, bad)));
        EXPECT_TRUE(spy.log().empty());
        EXPECT_FALSE(filter->isStateDirty());
    }
}

TEST(SavedState, ProgramsThePlugInDoesNotHaveAreSkipped) {
    SpyLog spy;
    ASSERT_TRUE(spy.ready());
    spy.reset("askinentry=0 programs=2 params=3");
    ambrelink::PluginEntry entry = entryForPlugin("spy");
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());

    // Four programs of four parameters, current program 1.
    std::vector<uint8_t> bytes;
    putVersion(bytes);
    put32(bytes, 28 + 4 * (64 + 16));
    put32(bytes, 0);
    put32(bytes, 4);
    put32(bytes, 4);
    for (int p = 0; p < 4; ++p) {
        putName(bytes, "Stored " + std::to_string(p));
        for (int j = 0; j < 4; ++j) putFloat(bytes, 0.1f * static_cast<float>(p * 4 + j));
    }
    put32(bytes, 1);
    put32(bytes, 0);
    put32(bytes, 0);
    spy.clearLog();
    ASSERT_EQ(S_OK, loadState(filter, bytes));
    EXPECT_EQ((std::vector<std::string>{"name Stored 0", "name Stored 1"}), spy.linesStartingWith("name "));
    // Only the plug-in's own three parameters, of its own two programs.
    EXPECT_EQ(6u, spy.linesStartingWith("setParameter ").size());
    EXPECT_EQ("setParameter 2 0.6", spy.linesStartingWith("setParameter ").back());
    EXPECT_EQ(1, filter->host->getProgram());
    char name[64];
    filter->host->getProgramName(1, name);
    EXPECT_STREQ("Stored 1", name);
}

}  // namespace
