// A host's first look at a filter made through the factory: the faces it
// answers for an effect and for an instrument, its class and page
// identifiers, its two pins, and what the plug-in heard while the filter
// loaded it and when the filter went away.
#include "filter_client.h"
#include "synth/synth_interfaces.h"

#include <string>
#include <vector>

// The auxiliary faces as this client declares them. Outside the unnamed
// namespace: their implementations live in another module, and an interface
// the compiler believed local would have no overriders it could call.
namespace com_client {
struct IEffectAuxA : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE First(LONG) = 0;
};
struct IEffectAuxB : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE First(LONG, LONG, LONG, LONG) = 0;
    virtual HRESULT STDMETHODCALLTYPE Second(LONG, LONG, LONG, LONG) = 0;
};
}  // namespace com_client

namespace {

using namespace com_client;

// The adapter's own faces, known to a host only by their identifiers.
constexpr GUID IID_AdapterPageLink = {0x4C895721, 0xE623, 0x11D4, {0xA3, 0xEA, 0x00, 0x50, 0xDA, 0x3E, 0xCE, 0xDF}};
constexpr GUID IID_EffectAuxA = {0xF5011136, 0xC416, 0x48B9, {0x8C, 0x35, 0xE7, 0xC5, 0xF9, 0xAA, 0x6F, 0xDF}};
constexpr GUID IID_EffectAuxB = {0x970FED79, 0x6DEB, 0x4EC4, {0xA6, 0xEE, 0xF7, 0x2C, 0x6B, 0xA5, 0x45, 0xCC}};
// Faces of one kind only: soft synths, and effects' media parameters.
constexpr GUID IID_SynthDriver = {0x5BBDF239, 0x3046, 0x4DAA, {0x8A, 0xDD, 0x3B, 0x93, 0x73, 0x54, 0x5B, 0x74}};
constexpr GUID IID_SynthControl = {0x753B2366, 0x6CD2, 0x4E61, {0x99, 0x9B, 0x91, 0x28, 0xFC, 0xDB, 0x7B, 0xCD}};
constexpr GUID IID_MediaParams = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};
constexpr GUID IID_MediaParamInfo = {0x6D6CBB60, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6D}};
constexpr GUID IID_NobodysFace = {0x0E0E0E0E, 0x1234, 0x4321, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}};

struct Face {
    const char* name;
    GUID id;
};

const Face alwaysAnswered[] = {
    {"IUnknown", IID_IUnknown},
    {"IBaseFilter", IID_IBaseFilter},
    {"IMediaFilter", IID_IMediaFilter},
    {"IPersist", IID_IPersist},
    {"IAMovieSetup", IID_IAMovieSetup},
    {"ISpecifyPropertyPages", IID_ISpecifyPropertyPages},
    {"IAdapterPageLink", IID_AdapterPageLink},
    {"IPersistStream", IID_IPersistStream},
};

struct KindCase {
    const ClientEntry* entry;
    std::vector<Face> answered;  // beyond alwaysAnswered
    std::vector<Face> refused;
};

const KindCase kindCases[] = {
    {&spyEffect,
     {{"IEffectAuxA", IID_EffectAuxA},
      {"IEffectAuxB", IID_EffectAuxB},
      {"IMediaParams", IID_MediaParams},
      {"IMediaParamInfo", IID_MediaParamInfo}},
     {{"ISynthDriver", IID_SynthDriver}, {"ISynthControl", IID_SynthControl}, {"unknown", IID_NobodysFace}}},
    {&spyInstrument,
     {{"ISynthDriver", IID_SynthDriver}, {"ISynthControl", IID_SynthControl}},
     {{"IEffectAuxA", IID_EffectAuxA},
      {"IEffectAuxB", IID_EffectAuxB},
      {"IMediaParams", IID_MediaParams},
      {"IMediaParamInfo", IID_MediaParamInfo},
      {"unknown", IID_NobodysFace}}}};

// An effect's auxiliary faces take their calls and do nothing. The calls go
// through this client's own declarations, as any host's would; the
// sanitizer's type check cannot know the adapter's classes by these names.
#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((no_sanitize("vptr")))
#endif
void callTheAuxiliaryFaces(IBaseFilter* filter) {
    IEffectAuxA* auxA = nullptr;
    IEffectAuxB* auxB = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_EffectAuxA, reinterpret_cast<void**>(&auxA)));
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_EffectAuxB, reinterpret_cast<void**>(&auxB)));
    EXPECT_EQ(S_OK, auxA->First(7));
    EXPECT_EQ(S_OK, auxB->First(1, 2, 3, 4));
    EXPECT_EQ(S_OK, auxB->Second(5, 6, 7, 8));
    auxA->Release();
    auxB->Release();
}

IUnknown* identityOf(IUnknown* object) {
    IUnknown* identity = nullptr;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (identity) identity->Release();
    return identity;
}

TEST_F(ComClientFilter, AnEffectAndAnInstrumentAnswerTheFacesOfTheirKindWithOneIdentity) {
    for (const KindCase& test : kindCases) {
        SCOPED_TRACE(test.entry->subKey);
        IBaseFilter* filter = createFilter(*test.entry);
        ASSERT_NE(nullptr, filter);
        IUnknown* identity = identityOf(filter);
        ASSERT_NE(nullptr, identity);

        std::vector<Face> answered(std::begin(alwaysAnswered), std::end(alwaysAnswered));
        answered.insert(answered.end(), test.answered.begin(), test.answered.end());
        for (const Face& face : answered) {
            IUnknown* object = nullptr;
            EXPECT_EQ(S_OK, filter->QueryInterface(face.id, reinterpret_cast<void**>(&object))) << face.name;
            if (!object) continue;
            EXPECT_EQ(identity, identityOf(object)) << face.name;
            object->Release();
        }
        for (const Face& face : test.refused) {
            void* object = &object;
            EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(face.id, &object)) << face.name;
            EXPECT_EQ(nullptr, object) << face.name;
        }
        EXPECT_EQ(E_POINTER, filter->QueryInterface(IID_IBaseFilter, nullptr));

        if (test.entry->registerAsSynth == 0) callTheAuxiliaryFaces(filter);
        EXPECT_EQ(0u, filter->Release());
    }
}

TEST_F(ComClientFilter, ReportsItsEntrysClassAndExactlyItsOnePage) {
    for (const ClientEntry* entry : {&spyEffect, &spyInstrument, &passthroughEffect}) {
        SCOPED_TRACE(entry->subKey);
        IBaseFilter* filter = createFilter(*entry);
        ASSERT_NE(nullptr, filter);

        CLSID classId = {};
        EXPECT_EQ(S_OK, filter->GetClassID(&classId));
        EXPECT_TRUE(IsEqualGUID(entry->filterClass, classId));
        IPersist* persist = nullptr;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)));
        classId = {};
        EXPECT_EQ(S_OK, persist->GetClassID(&classId));
        EXPECT_TRUE(IsEqualGUID(entry->filterClass, classId));
        EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
        persist->Release();

        ISpecifyPropertyPages* pages = nullptr;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
        CAUUID list = {};
        ASSERT_EQ(S_OK, pages->GetPages(&list));
        ASSERT_EQ(1u, list.cElems);
        ASSERT_NE(nullptr, list.pElems);
        EXPECT_TRUE(IsEqualGUID(entry->pageClass, list.pElems[0]));
        CoTaskMemFree(list.pElems);
        EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));
        pages->Release();

        EXPECT_EQ(0u, filter->Release());
    }
}

std::string pinName(IPin* pin) {
    PIN_INFO info = {};
    if (pin->QueryPinInfo(&info) != S_OK) return "?";
    if (info.pFilter) info.pFilter->Release();
    std::string name;
    for (const WCHAR* c = info.achName; *c; ++c) name += static_cast<char>(*c);
    return name;
}

TEST_F(ComClientFilter, HasAnInputAndAnOutputPinFoundByNameAndInOrder) {
    IBaseFilter* filter = createFilter(passthroughEffect);
    ASSERT_NE(nullptr, filter);
    IPin* input = findPin(filter, OLESTR("Input"));
    IPin* output = findPin(filter, OLESTR("Output"));
    ASSERT_NE(nullptr, input);
    ASSERT_NE(nullptr, output);

    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(S_OK, input->QueryDirection(&direction));
    EXPECT_EQ(PINDIR_INPUT, direction);
    EXPECT_EQ(S_OK, output->QueryDirection(&direction));
    EXPECT_EQ(PINDIR_OUTPUT, direction);
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, input->QueryPinInfo(&info));
    EXPECT_EQ(identityOf(filter), identityOf(info.pFilter));
    info.pFilter->Release();
    EXPECT_EQ("Input", pinName(input));
    EXPECT_EQ("Output", pinName(output));

    IPin* none = input;
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(OLESTR("Sidechain"), &none));
    EXPECT_EQ(nullptr, none);

    IEnumPins* pins = nullptr;
    ASSERT_EQ(S_OK, filter->EnumPins(&pins));
    IPin* listed[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, pins->Next(3, listed, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(identityOf(input), identityOf(listed[0]));
    EXPECT_EQ(identityOf(output), identityOf(listed[1]));
    for (ULONG i = 0; i < fetched; ++i) listed[i]->Release();
    pins->Release();

    input->Release();
    output->Release();
    EXPECT_EQ(0u, filter->Release());
}

// An allocator the input pin hands out can outlive its filter; its code is
// the library's, so the library must not be unloaded while it lives.
TEST_F(ComClientFilter, TheLibraryStaysInUseWhileAnAllocatorItHandedOutLives) {
    IBaseFilter* filter = createFilter(passthroughEffect);
    ASSERT_NE(nullptr, filter);
    IPin* input = findPin(filter, OLESTR("Input"));
    ASSERT_NE(nullptr, input);
    IMemInputPin* transport = nullptr;
    ASSERT_EQ(S_OK, input->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&transport)));
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(S_OK, transport->GetAllocator(&allocator));
    ASSERT_NE(nullptr, allocator);
    transport->Release();
    input->Release();
    EXPECT_EQ(0u, filter->Release());

    EXPECT_EQ(S_FALSE, canUnloadNow());
    ALLOCATOR_PROPERTIES wanted = {1, 4096, 1, 0}, actual = {};
    EXPECT_EQ(S_OK, allocator->SetProperties(&wanted, &actual));  // still a working object
    EXPECT_EQ(0u, allocator->Release());
    EXPECT_EQ(S_OK, canUnloadNow());
}

// So is a name list an instrument handed out: a host may keep it after it
// let go of the filter.
TEST_F(ComClientFilter, TheLibraryStaysInUseWhileANameListItHandedOutLives) {
    IBaseFilter* filter = createFilter(spyInstrument);
    ASSERT_NE(nullptr, filter);
    ambrelink::ISynthDriver* driver = nullptr;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_SynthDriver, reinterpret_cast<void**>(&driver)));
    IUnknown* programs = nullptr;
    IUnknown* parameters = nullptr;
    ASSERT_EQ(S_OK, driver->GetProgramNames(0, &programs));
    ASSERT_EQ(S_OK, driver->GetParameterNames(&parameters));
    driver->Release();
    EXPECT_EQ(0u, filter->Release());

    EXPECT_EQ(S_FALSE, canUnloadNow());
    ambrelink::IProgramNameList* names = nullptr;
    ASSERT_EQ(S_OK, programs->QueryInterface(ambrelink::IID_IProgramNameList, reinterpret_cast<void**>(&names)));
    LONG count = 0;
    EXPECT_EQ(S_OK, names->GetCount(&count));
    EXPECT_EQ(3, count);  // the spy's programs
    names->Release();
    EXPECT_EQ(0u, programs->Release());
    EXPECT_EQ(S_FALSE, canUnloadNow());
    EXPECT_EQ(0u, parameters->Release());
    EXPECT_EQ(S_OK, canUnloadNow());
}

std::string request(int opcode, int index = 0, long long value = 0, bool pointer = false, int opt = 0) {
    return "request " + std::to_string(opcode) + " " + std::to_string(index) + " " + std::to_string(value) +
           (pointer ? " ptr " : " null ") + std::to_string(opt);
}

// VST 2 request numbers, as the plug-in receives them.
enum Opcode {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effGetProgramName = 5,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effIdentify = 22,
};

TEST_F(ComClientFilter, MakingTheFilterLoadsThePluginInTheRequestOrderAndReleasingItClosesIt) {
    // The spy, in its default settings: three programs, answers "NvEf".
    const int programs = 3;
    std::vector<std::string> expected = {
        request(effOpen),
        request(effSetSampleRate, 0, 0, false, 44100),
        request(effSetBlockSize, 0, 8192),
        request(effIdentify),
        request(effSetProgram, 0, 0),
        request(effMainsChanged, 0, 1),
    };
    for (int i = 0; i < programs; ++i) {
        expected.push_back(request(effSetProgram, i, i));
        expected.push_back(request(effGetProgramName, i, i, true));
    }
    expected.push_back(request(effSetProgram, 0, 0));
    // The first format: switched off, 44100 Hz, blocks of 1024, the current
    // program chosen again, switched on.
    expected.push_back(request(effMainsChanged, 0, 0));
    expected.push_back(request(effSetSampleRate, 0, 44100, false, 44100));
    expected.push_back(request(effSetBlockSize, 0, 1024));
    expected.push_back(request(effGetProgram));
    expected.push_back(request(effSetProgram, 0, 0));
    expected.push_back(request(effMainsChanged, 0, 1));
    // Off until the graph runs.
    expected.push_back(request(effMainsChanged, 0, 0));

    IBaseFilter* filter = createFilter(spyEffect);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(expected, spy.linesStartingWith("request"));

    spy.clearLog();
    EXPECT_EQ(0u, filter->Release());
    EXPECT_EQ(std::vector<std::string>{request(effClose)}, spy.linesStartingWith("request"));
}

}  // namespace
