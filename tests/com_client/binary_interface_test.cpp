// The adapter's binary interfaces as a host compiled against the platform's
// documented layouts reaches them: every method of every interface it hands
// out is called through the host-side declarations of host_interfaces.h, on
// filters and a page made through the library's DllGetClassObject. Each call
// must give the answer of the method meant, with its effect on the plug-in
// or on the host's own objects, and (on 32-bit Windows, where the callee
// removes its arguments) leave the stack pointer where it was: a slot
// holding another method would answer another way or move the stack.
#include "checked_call.h"
#include "filter_client.h"
#include "host_objects.h"
#include "test_paths.h"

#include <oaidl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace host_abi;
using com_client::ClientEntry;

template <typename Slots> Face<Slots>* as(void* object) { return static_cast<Face<Slots>*>(object); }

// Makes one call, checks that it left the stack as it found it, and gives
// its answer.
#define CALL(face, slot, ...) checked(#slot, call(face, slot __VA_OPT__(, ) __VA_ARGS__))

template <typename Result> Result checked(const char* slot, const Outcome<Result>& outcome) {
    EXPECT_EQ(0, outcome.stackMoved) << slot << " left the stack moved";
    return outcome.result;
}

// Wide texts as the platform spells them (UTF-16), and back for comparing.
#ifdef _WIN32
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif

std::string narrow(const WCHAR* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

bool sameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr GUID nobodysInterface = {0x0E0E0E0E, 0x1234, 0x4321, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}};
constexpr GUID nullGuid = {};

// Asks an object for another of its interfaces.
template <typename Slots> Face<Slots>* query(void* object, const GUID& iid) {
    void* answer = nullptr;
    EXPECT_EQ(S_OK, CALL(as<UnknownSlots>(object), &UnknownSlots::QueryInterface, &iid, &answer));
    return static_cast<Face<Slots>*>(answer);
}

void release(void* object) {
    if (object) CALL(as<UnknownSlots>(object), &UnknownSlots::Release);
}

// A stereo float stream at 44.1 kHz.
struct FloatStereo {
    WaveFormat format = {3, 2, 44100, 44100 * 8, 8, 32, 0};
    MediaType type = {ids::audioType, ids::floatSubtype, TRUE, FALSE, 8, ids::waveFormatEx, nullptr,
                      sizeof(WaveFormat), reinterpret_cast<BYTE*>(&format)};
};

// What a host holds of one filter: the filter, its pins and every face the
// filter answers for its kind.
class HostSide {
public:
    HostSide(const com_client::ComClientFilter& client, const ClientEntry& entry,
             HRESULT (*classObject)(const com_client::ComClientFilter&, const GUID&, const GUID&, void**))
        : entry(entry), client(client), classObject(classObject) {
        void* made = nullptr;
        EXPECT_EQ(S_OK, classObject(client, entry.filterClass, ids::classFactory, &made));
        factory = as<ClassFactorySlots>(made);
        if (!factory) return;
        void* object = nullptr;
        EXPECT_EQ(S_OK, CALL(factory, &ClassFactorySlots::CreateInstance, nullptr, &ids::baseFilter, &object));
        filter = as<BaseFilterSlots>(object);
        if (!filter) return;
        void* pin = nullptr;
        EXPECT_EQ(S_OK, CALL(filter, &BaseFilterSlots::FindPin, WIDE("Input"), &pin));
        input = as<PinSlots>(pin);
        pin = nullptr;
        EXPECT_EQ(S_OK, CALL(filter, &BaseFilterSlots::FindPin, WIDE("Output"), &pin));
        output = as<PinSlots>(pin);
    }
    ~HostSide() {
        for (void* each : held) release(each);
        release(input);
        release(output);
        release(filter);
        release(factory);
    }
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;

    bool ready() const { return filter && input && output; }

    // A face of the filter (or of `object`), released with the host side.
    template <typename Slots> Face<Slots>* face(const GUID& iid, void* object = nullptr) {
        Face<Slots>* answer = query<Slots>(object ? object : filter, iid);
        if (answer) held.push_back(answer);
        return answer;
    }

    // The filter's property page, made through its own class object.
    Face<PropertyPageSlots>* makePage() {
        void* made = nullptr;
        EXPECT_EQ(S_OK, classObject(client, entry.pageClass, ids::classFactory, &made));
        auto* pageFactory = as<ClassFactorySlots>(made);
        if (!pageFactory) return nullptr;
        void* page = nullptr;
        EXPECT_EQ(S_OK, CALL(pageFactory, &ClassFactorySlots::CreateInstance, nullptr, &ids::propertyPage, &page));
        release(pageFactory);
        if (page) held.push_back(page);
        return as<PropertyPageSlots>(page);
    }

    // Connects the upstream pin to the filter's input, for the faces that
    // pass requests upstream.
    bool connectUpstream() {
        FloatStereo stream;
        return CALL(input, &PinSlots::ReceiveConnection, upstream.pin(), &stream.type) == S_OK;
    }

    const ClientEntry& entry;
    Face<ClassFactorySlots>* factory = nullptr;
    Face<BaseFilterSlots>* filter = nullptr;
    Face<PinSlots>* input = nullptr;
    Face<PinSlots>* output = nullptr;
    UpstreamPin upstream;

private:
    const com_client::ComClientFilter& client;
    HRESULT (*classObject)(const com_client::ComClientFilter&, const GUID&, const GUID&, void**);
    std::vector<void*> held;
};

struct Case {
    const char* name;
    const ClientEntry* entry;
    // The case hands the adapter objects of the host's own (host_objects.h).
    bool withHostObjects;
    std::function<void(HostSide&, com_client::SpyLog&)> run;
};

const ClientEntry& effect = com_client::spyEffect;
const ClientEntry& instrument = com_client::spyInstrument;

// ---- the table: every slot of every face, grouped by interface ----

std::vector<Case> cases() {
    std::vector<Case> all;
    auto add = [&](const char* name, const ClientEntry& entry, std::function<void(HostSide&, com_client::SpyLog&)> run) {
        all.push_back({name, &entry, false, std::move(run)});
    };
    auto addWithHostObjects = [&](const char* name, const ClientEntry& entry,
                                  std::function<void(HostSide&, com_client::SpyLog&)> run) {
        all.push_back({name, &entry, true, std::move(run)});
    };

    // IClassFactory
    add("IClassFactory", effect, [](HostSide& host, com_client::SpyLog&) {
        void* object = nullptr;
        EXPECT_EQ(S_OK, CALL(host.factory, &ClassFactorySlots::CreateInstance, nullptr, &ids::unknown, &object));
        release(object);
        object = nullptr;
        int outer = 0;
        EXPECT_EQ(CLASS_E_NOAGGREGATION,
                  CALL(host.factory, &ClassFactorySlots::CreateInstance, &outer, &ids::baseFilter, &object));
        EXPECT_EQ(S_OK, CALL(host.factory, &ClassFactorySlots::LockServer, TRUE));
        EXPECT_EQ(S_OK, CALL(host.factory, &ClassFactorySlots::LockServer, FALSE));
    });

    // IUnknown on every face: one identity, one count.
    add("IUnknown", effect, [](HostSide& host, com_client::SpyLog&) {
        void* identity = nullptr;
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::QueryInterface, &ids::unknown, &identity));
        const ULONG afterAdd = CALL(host.filter, &BaseFilterSlots::AddRef);
        EXPECT_EQ(afterAdd - 1, CALL(host.filter, &BaseFilterSlots::Release));
        for (const GUID* iid : {&ids::persistStream, &ids::specifyPropertyPages, &ids::mediaParams,
                                &ids::mediaParamInfo, &ids::adapterPageLink, &ids::effectAuxA, &ids::effectAuxB}) {
            Face<UnknownSlots>* face = host.face<UnknownSlots>(*iid);
            ASSERT_NE(nullptr, face);
            void* same = nullptr;
            EXPECT_EQ(S_OK, CALL(face, &UnknownSlots::QueryInterface, &ids::unknown, &same));
            EXPECT_EQ(identity, same);
            release(same);
            const ULONG added = CALL(face, &UnknownSlots::AddRef);
            EXPECT_EQ(added - 1, CALL(face, &UnknownSlots::Release));
        }
        void* none = &none;
        EXPECT_EQ(E_NOINTERFACE, CALL(host.filter, &BaseFilterSlots::QueryInterface, &nobodysInterface, &none));
        release(identity);
    });

    // IBaseFilter with IPersist and IMediaFilter
    add("IBaseFilter::GetClassID", effect, [](HostSide& host, com_client::SpyLog&) {
        GUID classId = {};
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::GetClassID, &classId));
        EXPECT_TRUE(sameGuid(host.entry.filterClass, classId));
    });
    add("IBaseFilter states", effect, [](HostSide& host, com_client::SpyLog&) {
        int32_t state = -1;
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::GetState, 0, &state));
        EXPECT_EQ(0, state);  // stopped
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::Pause));
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::GetState, 0, &state));
        EXPECT_EQ(1, state);  // paused
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::Run, LONGLONG{0}));
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::GetState, 0, &state));
        EXPECT_EQ(2, state);  // running
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::Stop));
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::GetState, 0, &state));
        EXPECT_EQ(0, state);
    });
    add("IBaseFilter clock", effect, [](HostSide& host, com_client::SpyLog&) {
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::SetSyncSource, nullptr));
        void* clock = &clock;
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::GetSyncSource, &clock));
        EXPECT_EQ(nullptr, clock);
    });
    add("IBaseFilter::EnumPins and IEnumPins", effect, [](HostSide& host, com_client::SpyLog&) {
        void* made = nullptr;
        ASSERT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::EnumPins, &made));
        auto* pins = as<EnumPinsSlots>(made);
        void* found[3] = {};
        ULONG fetched = 0;
        EXPECT_EQ(S_FALSE, CALL(pins, &EnumPinsSlots::Next, 3, found, &fetched));
        ASSERT_EQ(2u, fetched);
        for (int i = 0; i < 2; ++i) {
            int32_t direction = -1;
            EXPECT_EQ(S_OK, CALL(as<PinSlots>(found[i]), &PinSlots::QueryDirection, &direction));
            EXPECT_EQ(i, direction);
            release(found[i]);
        }
        EXPECT_EQ(S_OK, CALL(pins, &EnumPinsSlots::Reset));
        EXPECT_EQ(S_OK, CALL(pins, &EnumPinsSlots::Skip, 1));
        EXPECT_EQ(S_FALSE, CALL(pins, &EnumPinsSlots::Skip, 5));
        void* copy = nullptr;
        EXPECT_EQ(S_OK, CALL(pins, &EnumPinsSlots::Clone, &copy));
        release(copy);
        release(pins);
    });
    add("IBaseFilter::FindPin", effect, [](HostSide& host, com_client::SpyLog&) {
        void* pin = &pin;
        EXPECT_EQ(VFW_E_NOT_FOUND, CALL(host.filter, &BaseFilterSlots::FindPin, WIDE("Sidechain"), &pin));
        EXPECT_EQ(nullptr, pin);
    });
    add("IBaseFilter info and graph", effect, [](HostSide& host, com_client::SpyLog&) {
        FilterInfo info = {};
        info.pGraph = &info;
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::QueryFilterInfo, &info));
        EXPECT_EQ(nullptr, info.pGraph);
        EXPECT_EQ(S_OK, CALL(host.filter, &BaseFilterSlots::JoinFilterGraph, nullptr, WIDE("Unused")));
        WCHAR* vendor = nullptr;
        EXPECT_EQ(E_NOTIMPL, CALL(host.filter, &BaseFilterSlots::QueryVendorInfo, &vendor));
    });

    // IAMovieSetup
    add("IAMovieSetup", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<AMovieSetupSlots>* setup = host.face<AMovieSetupSlots>(ids::aMovieSetup);
        ASSERT_NE(nullptr, setup);
        // The filter registers its own class with the platform's mapper,
        // and removes it again.
        EXPECT_EQ(S_OK, CALL(setup, &AMovieSetupSlots::Register));
        EXPECT_EQ(S_OK, CALL(setup, &AMovieSetupSlots::Unregister));
    });

    // IPin, on both pins
    add("IPin names and directions", effect, [](HostSide& host, com_client::SpyLog&) {
        int index = 0;
        for (Face<PinSlots>* pin : {host.input, host.output}) {
            const std::string name = index == 0 ? "Input" : "Output";
            PinInfo info = {};
            EXPECT_EQ(S_OK, CALL(pin, &PinSlots::QueryPinInfo, &info));
            EXPECT_EQ(index, info.dir);
            EXPECT_EQ(name, narrow(info.achName));
            EXPECT_EQ(static_cast<void*>(host.filter), info.pFilter);
            release(info.pFilter);
            int32_t direction = -1;
            EXPECT_EQ(S_OK, CALL(pin, &PinSlots::QueryDirection, &direction));
            EXPECT_EQ(index, direction);
            WCHAR* id = nullptr;
            EXPECT_EQ(S_OK, CALL(pin, &PinSlots::QueryId, &id));
            EXPECT_EQ(name, narrow(id));
            CoTaskMemFree(id);
            ++index;
        }
    });
    addWithHostObjects("IPin connection", effect, [](HostSide& host, com_client::SpyLog&) {
        FloatStereo stream;
        void* peer = &peer;
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(host.input, &PinSlots::ConnectedTo, &peer));
        EXPECT_EQ(nullptr, peer);
        MediaType type = {};
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(host.input, &PinSlots::ConnectionMediaType, &type));
        EXPECT_EQ(S_FALSE, CALL(host.input, &PinSlots::Disconnect));
        EXPECT_EQ(E_POINTER, CALL(host.output, &PinSlots::Connect, nullptr, &stream.type));

        MediaType video = stream.type;
        video.majortype = ids::videoType;
        EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, CALL(host.input, &PinSlots::ReceiveConnection, host.upstream.pin(), &video));
        ASSERT_EQ(S_OK, CALL(host.input, &PinSlots::ReceiveConnection, host.upstream.pin(), &stream.type));
        EXPECT_EQ(S_OK, CALL(host.input, &PinSlots::ConnectedTo, &peer));
        EXPECT_EQ(host.upstream.pin(), peer);
        release(peer);
        ASSERT_EQ(S_OK, CALL(host.input, &PinSlots::ConnectionMediaType, &type));
        EXPECT_TRUE(sameGuid(ids::floatSubtype, type.subtype));
        ASSERT_EQ(sizeof(WaveFormat), type.cbFormat);
        EXPECT_EQ(0, std::memcmp(&stream.format, type.pbFormat, sizeof(WaveFormat)));
        CoTaskMemFree(type.pbFormat);
        EXPECT_EQ(S_OK, CALL(host.input, &PinSlots::Disconnect));
        EXPECT_EQ(0, host.upstream.references());  // every reference the pin took is back
    });
    addWithHostObjects("IPin types", effect, [](HostSide& host, com_client::SpyLog&) {
        FloatStereo stream;
        EXPECT_EQ(S_OK, CALL(host.input, &PinSlots::QueryAccept, &stream.type));
        MediaType video = stream.type;
        video.majortype = ids::videoType;
        EXPECT_EQ(S_FALSE, CALL(host.input, &PinSlots::QueryAccept, &video));
        // The pins propose the types of the pin across the filter: none while
        // that one is unconnected, the upstream pin's own list once it is.
        void* types = &types;
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(host.output, &PinSlots::EnumMediaTypes, &types));
        EXPECT_EQ(nullptr, types);
        ASSERT_TRUE(host.connectUpstream());
        EXPECT_EQ(E_NOTIMPL, CALL(host.output, &PinSlots::EnumMediaTypes, &types));
        EXPECT_EQ(std::vector<std::string>{"EnumMediaTypes"}, host.upstream.told);
        ULONG count = 0;
        EXPECT_EQ(E_NOTIMPL, CALL(host.input, &PinSlots::QueryInternalConnections, nullptr, &count));
    });
    add("IPin stream control", effect, [](HostSide& host, com_client::SpyLog&) {
        // Unconnected and stopped: a flush and a new segment have nowhere to
        // go, the end of the stream comes out of turn, and an output pin is
        // never told of one.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(host.input, &PinSlots::BeginFlush));
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(host.input, &PinSlots::EndFlush));
        EXPECT_EQ(VFW_E_WRONG_STATE, CALL(host.input, &PinSlots::EndOfStream));
        // Three arguments of 8 bytes each.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(host.input, &PinSlots::NewSegment, LONGLONG{10}, LONGLONG{20}, 1.0));
        EXPECT_EQ(E_UNEXPECTED, CALL(host.output, &PinSlots::EndOfStream));
    });

    // IMemInputPin
    add("IMemInputPin", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<MemInputPinSlots>* memory = host.face<MemInputPinSlots>(ids::memInputPin, host.input);
        ASSERT_NE(nullptr, memory);
        void* allocator = nullptr;
        EXPECT_EQ(S_OK, CALL(memory, &MemInputPinSlots::GetAllocator, &allocator));
        EXPECT_NE(nullptr, allocator);
        EXPECT_EQ(S_OK, CALL(memory, &MemInputPinSlots::NotifyAllocator, allocator, FALSE));
        release(allocator);
        AllocatorProperties properties = {};
        EXPECT_EQ(E_NOTIMPL, CALL(memory, &MemInputPinSlots::GetAllocatorRequirements, &properties));
        EXPECT_EQ(E_POINTER, CALL(memory, &MemInputPinSlots::Receive, nullptr));
        LONG processed = 7;
        EXPECT_EQ(S_OK, CALL(memory, &MemInputPinSlots::ReceiveMultiple, &allocator, 0, &processed));
        EXPECT_EQ(0, processed);
        EXPECT_EQ(S_OK, CALL(memory, &MemInputPinSlots::ReceiveCanBlock));
    });

    // IPersistStream, with a stream of the host's
    addWithHostObjects("IPersistStream", effect, [](HostSide& host, com_client::SpyLog& spy) {
        Face<PersistStreamSlots>* persist = host.face<PersistStreamSlots>(ids::persistStream);
        ASSERT_NE(nullptr, persist);
        GUID classId = {};
        EXPECT_EQ(S_OK, CALL(persist, &PersistStreamSlots::GetClassID, &classId));
        EXPECT_TRUE(sameGuid(host.entry.filterClass, classId));
        EXPECT_EQ(S_OK, CALL(persist, &PersistStreamSlots::IsDirty));
        uint64_t size = 0;
        EXPECT_EQ(S_OK, CALL(persist, &PersistStreamSlots::GetSizeMax, &size));
        // Three programs of two parameters: 24 + 28 + 3 x (64 + 8).
        EXPECT_EQ(24u + 28u + 3u * 72u, size);
        MemoryStream stream;
        EXPECT_EQ(S_OK, CALL(persist, &PersistStreamSlots::Save, stream.stream(), TRUE));
        EXPECT_EQ(size, stream.bytes.size());
        EXPECT_EQ(S_FALSE, CALL(persist, &PersistStreamSlots::IsDirty));
        spy.clearLog();
        stream.rewind();
        EXPECT_EQ(S_OK, CALL(persist, &PersistStreamSlots::Load, stream.stream()));
        EXPECT_EQ(stream.bytes.size(), stream.position);
        EXPECT_FALSE(spy.linesStartingWith("setParameter").empty());
        EXPECT_EQ(S_OK, CALL(persist, &PersistStreamSlots::IsDirty));
        EXPECT_EQ(0, stream.references());
    });

    // ISpecifyPropertyPages
    add("ISpecifyPropertyPages", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<SpecifyPropertyPagesSlots>* pages = host.face<SpecifyPropertyPagesSlots>(ids::specifyPropertyPages);
        ASSERT_NE(nullptr, pages);
        CountedGuids list = {};
        EXPECT_EQ(S_OK, CALL(pages, &SpecifyPropertyPagesSlots::GetPages, &list));
        ASSERT_EQ(1u, list.cElems);
        EXPECT_TRUE(sameGuid(host.entry.pageClass, list.pElems[0]));
        CoTaskMemFree(list.pElems);
    });

    // IMediaParamInfo
    add("IMediaParamInfo", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<MediaParamInfoSlots>* info = host.face<MediaParamInfoSlots>(ids::mediaParamInfo);
        ASSERT_NE(nullptr, info);
        DWORD count = 0;
        EXPECT_EQ(S_OK, CALL(info, &MediaParamInfoSlots::GetParamCount, &count));
        EXPECT_EQ(2u, count);
        ParamInfo parameter = {};
        EXPECT_EQ(S_OK, CALL(info, &MediaParamInfoSlots::GetParamInfo, 1, &parameter));
        EXPECT_EQ(1, parameter.mpType);
        EXPECT_EQ(1.0f, parameter.mpdMaxValue);
        EXPECT_EQ("P1", narrow(parameter.szLabel));
        EXPECT_EQ("units", narrow(parameter.szUnitText));
        EXPECT_EQ(E_INVALIDARG, CALL(info, &MediaParamInfoSlots::GetParamInfo, 2, &parameter));
        WCHAR* text = nullptr;
        ASSERT_EQ(S_OK, CALL(info, &MediaParamInfoSlots::GetParamText, 0, &text));
        EXPECT_EQ("P0", narrow(text));
        EXPECT_EQ("units", narrow(text + 3));
        CoTaskMemFree(text);
        EXPECT_EQ(S_OK, CALL(info, &MediaParamInfoSlots::GetNumTimeFormats, &count));
        EXPECT_EQ(1u, count);
        GUID format = {};
        EXPECT_EQ(S_OK, CALL(info, &MediaParamInfoSlots::GetSupportedTimeFormat, 0, &format));
        EXPECT_TRUE(sameGuid(ids::referenceTimeFormat, format));
        EXPECT_EQ(E_INVALIDARG, CALL(info, &MediaParamInfoSlots::GetSupportedTimeFormat, 1, &format));
        DWORD data = 7;
        format = {};
        EXPECT_EQ(S_OK, CALL(info, &MediaParamInfoSlots::GetCurrentTimeFormat, &format, &data));
        EXPECT_TRUE(sameGuid(ids::referenceTimeFormat, format));
        EXPECT_EQ(0u, data);
    });

    // IMediaParams
    add("IMediaParams::SetParam and GetParam", effect, [](HostSide& host, com_client::SpyLog& spy) {
        Face<MediaParamsSlots>* params = host.face<MediaParamsSlots>(ids::mediaParams);
        ASSERT_NE(nullptr, params);
        spy.clearLog();
        EXPECT_EQ(S_OK, CALL(params, &MediaParamsSlots::SetParam, 1, 0.75f));
        EXPECT_EQ(std::vector<std::string>{"setParameter 1 0.75"}, spy.linesStartingWith("setParameter"));
        float value = -1.0f;
        EXPECT_EQ(S_OK, CALL(params, &MediaParamsSlots::GetParam, 1, &value));
        EXPECT_EQ(0.75f, value);
        EXPECT_EQ(E_INVALIDARG, CALL(params, &MediaParamsSlots::GetParam, 2, &value));
        EXPECT_EQ(E_INVALIDARG, CALL(params, &MediaParamsSlots::SetParam, 2, 0.5f));
    });
    add("IMediaParams envelopes", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<MediaParamsSlots>* params = host.face<MediaParamsSlots>(ids::mediaParams);
        ASSERT_NE(nullptr, params);
        EnvelopeSegment segments[2] = {{0, 100, 0.0f, 0.25f, 1, 0}, {100, 200, 0.0f, 0.5f, 1, 0}};
        EXPECT_EQ(S_OK, CALL(params, &MediaParamsSlots::AddEnvelope, 0, 2, segments));
        EXPECT_EQ(E_POINTER, CALL(params, &MediaParamsSlots::AddEnvelope, 0, 1, nullptr));
        EXPECT_EQ(S_OK, CALL(params, &MediaParamsSlots::FlushEnvelope, 0, LONGLONG{0}, LONGLONG{1000}));
        EXPECT_EQ(E_INVALIDARG, CALL(params, &MediaParamsSlots::FlushEnvelope, 2, LONGLONG{0}, LONGLONG{1000}));
    });
    add("IMediaParams::SetTimeFormat", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<MediaParamsSlots>* params = host.face<MediaParamsSlots>(ids::mediaParams);
        ASSERT_NE(nullptr, params);
        // The format goes by value: 16 bytes on the stack.
        EXPECT_EQ(S_OK, CALL(params, &MediaParamsSlots::SetTimeFormat, ids::referenceTimeFormat, 0));
        EXPECT_EQ(E_INVALIDARG, CALL(params, &MediaParamsSlots::SetTimeFormat, nullGuid, 0));
    });

    // IMediaSeeking on the output pin, passed to the upstream pin
    add("IMediaSeeking without an upstream pin", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<MediaSeekingSlots>* seeking = host.face<MediaSeekingSlots>(ids::mediaSeeking, host.output);
        ASSERT_NE(nullptr, seeking);
        LONGLONG duration = 0;
        EXPECT_EQ(VFW_E_NOT_CONNECTED, CALL(seeking, &MediaSeekingSlots::GetDuration, &duration));
    });
    addWithHostObjects("IMediaSeeking formats", effect, [](HostSide& host, com_client::SpyLog&) {
        ASSERT_TRUE(host.connectUpstream());
        Face<MediaSeekingSlots>* seeking = host.face<MediaSeekingSlots>(ids::mediaSeeking, host.output);
        ASSERT_NE(nullptr, seeking);
        DWORD capabilities = 0;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetCapabilities, &capabilities));
        EXPECT_EQ(UpstreamPin::capabilities, capabilities);
        capabilities = 0x21;
        EXPECT_EQ(S_FALSE, CALL(seeking, &MediaSeekingSlots::CheckCapabilities, &capabilities));
        EXPECT_EQ(0x01u, capabilities);
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::IsFormatSupported, &ids::mediaTimeFormat));
        EXPECT_EQ(S_FALSE, CALL(seeking, &MediaSeekingSlots::IsFormatSupported, &ids::videoType));
        GUID format = {};
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::QueryPreferredFormat, &format));
        EXPECT_TRUE(sameGuid(ids::mediaTimeFormat, format));
        format = {};
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetTimeFormat, &format));
        EXPECT_TRUE(sameGuid(ids::mediaTimeFormat, format));
        EXPECT_EQ(S_FALSE, CALL(seeking, &MediaSeekingSlots::IsUsingTimeFormat, &ids::videoType));
        EXPECT_EQ(E_INVALIDARG, CALL(seeking, &MediaSeekingSlots::SetTimeFormat, &ids::videoType));
        LONGLONG target = 0;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::ConvertTimeFormat, &target, &ids::mediaTimeFormat,
                             LONGLONG{21}, &ids::mediaTimeFormat));
        EXPECT_EQ(42, target);
        EXPECT_EQ((std::vector<std::string>{"SetTimeFormat other", "ConvertTimeFormat 21"}), host.upstream.told);
    });
    addWithHostObjects("IMediaSeeking positions", effect, [](HostSide& host, com_client::SpyLog&) {
        ASSERT_TRUE(host.connectUpstream());
        Face<MediaSeekingSlots>* seeking = host.face<MediaSeekingSlots>(ids::mediaSeeking, host.output);
        ASSERT_NE(nullptr, seeking);
        LONGLONG value = 0;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetDuration, &value));
        EXPECT_EQ(UpstreamPin::duration, value);
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetStopPosition, &value));
        EXPECT_EQ(UpstreamPin::stopPosition, value);
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetCurrentPosition, &value));
        EXPECT_EQ(UpstreamPin::currentPosition, value);
        LONGLONG current = 5, stop = 7;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::SetPositions, &current, 1, &stop, 1));
        current = stop = 0;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetPositions, &current, &stop));
        EXPECT_EQ(UpstreamPin::currentPosition, current);
        EXPECT_EQ(UpstreamPin::stopPosition, stop);
        LONGLONG earliest = -1, latest = -1;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetAvailable, &earliest, &latest));
        EXPECT_EQ(0, earliest);
        EXPECT_EQ(UpstreamPin::duration, latest);
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::SetRate, 1.5));
        double rate = 0;
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetRate, &rate));
        EXPECT_EQ(1.25, rate);
        EXPECT_EQ(S_OK, CALL(seeking, &MediaSeekingSlots::GetPreroll, &value));
        EXPECT_EQ(UpstreamPin::preroll, value);
        EXPECT_EQ((std::vector<std::string>{"SetPositions 5 1 7 1", "SetRate 1.5"}), host.upstream.told);
    });

    // IMediaPosition on the output pin: seconds, through the upstream IMediaSeeking
    addWithHostObjects("IMediaPosition", effect, [](HostSide& host, com_client::SpyLog&) {
        ASSERT_TRUE(host.connectUpstream());
        Face<MediaPositionSlots>* position = host.face<MediaPositionSlots>(ids::mediaPosition, host.output);
        ASSERT_NE(nullptr, position);
        double seconds = 0;
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::get_Duration, &seconds));
        EXPECT_DOUBLE_EQ(12.3456789, seconds);
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::put_CurrentPosition, 2.5));
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::get_CurrentPosition, &seconds));
        EXPECT_DOUBLE_EQ(1.0, seconds);
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::get_StopTime, &seconds));
        EXPECT_DOUBLE_EQ(4.0, seconds);
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::put_StopTime, 3.5));
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::get_PrerollTime, &seconds));
        EXPECT_DOUBLE_EQ(0.0005, seconds);
        EXPECT_EQ(E_NOTIMPL, CALL(position, &MediaPositionSlots::put_PrerollTime, 1.0));
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::put_Rate, 2.0));
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::get_Rate, &seconds));
        EXPECT_EQ(1.25, seconds);
        LONG can = -5;
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::CanSeekForward, &can));
        EXPECT_EQ(-1, can);  // OATRUE: the upstream pin can seek forwards
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::CanSeekBackward, &can));
        EXPECT_EQ(-1, can);
        EXPECT_EQ((std::vector<std::string>{"SetPositions 25000000 1 -1 0", "SetPositions -1 0 35000000 1",
                                            "SetRate 2"}),
                  host.upstream.told);
    });
    add("IMediaPosition as IDispatch", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<MediaPositionSlots>* position = host.face<MediaPositionSlots>(ids::mediaPosition, host.output);
        ASSERT_NE(nullptr, position);
        UINT count = 7;
        EXPECT_EQ(S_OK, CALL(position, &MediaPositionSlots::GetTypeInfoCount, &count));
        EXPECT_LE(count, 1u);
        void* info = &info;
        EXPECT_EQ(DISP_E_BADINDEX, CALL(position, &MediaPositionSlots::GetTypeInfo, 3, 0, &info));
        EXPECT_EQ(nullptr, info);
        WCHAR name[] = WIDE("Duration");
        WCHAR* names[] = {name};
        LONG id = 0;
        EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
                  CALL(position, &MediaPositionSlots::GetIDsOfNames, &nobodysInterface, names, 1, 0, &id));
        EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, CALL(position, &MediaPositionSlots::Invoke, 1, &nobodysInterface, 0, 1,
                                                nullptr, nullptr, nullptr, nullptr));
    });

    // IAdapterPageLink and the auxiliary faces
    add("IAdapterPageLink", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<AdapterPageLinkSlots>* link = host.face<AdapterPageLinkSlots>(ids::adapterPageLink);
        ASSERT_NE(nullptr, link);
        void* filterObject = nullptr;
        EXPECT_EQ(S_OK, CALL(link, &AdapterPageLinkSlots::AttachPage, nullptr, &filterObject));
        EXPECT_NE(nullptr, filterObject);
        EXPECT_EQ(S_OK, CALL(link, &AdapterPageLinkSlots::AttachPage, nullptr, nullptr));
    });
    add("IEffectAuxA and IEffectAuxB", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<EffectAuxASlots>* auxA = host.face<EffectAuxASlots>(ids::effectAuxA);
        Face<EffectAuxBSlots>* auxB = host.face<EffectAuxBSlots>(ids::effectAuxB);
        ASSERT_NE(nullptr, auxA);
        ASSERT_NE(nullptr, auxB);
        EXPECT_EQ(S_OK, CALL(auxA, &EffectAuxASlots::Method, 7));
        EXPECT_EQ(S_OK, CALL(auxB, &EffectAuxBSlots::First, 1, 2, 3, 4));
        EXPECT_EQ(S_OK, CALL(auxB, &EffectAuxBSlots::Second, 5, 6, 7, 8));
    });

#ifdef _WIN32
    // IPropertyPage, with the host's page site, on a window of the host's
    addWithHostObjects("IPropertyPage", effect, [](HostSide& host, com_client::SpyLog&) {
        Face<PropertyPageSlots>* page = host.makePage();
        ASSERT_NE(nullptr, page);
        PageSite site;
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::SetPageSite, site.site()));
        EXPECT_GT(site.references(), 0);
        PageInfo info = {};
        info.cb = sizeof info;
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::GetPageInfo, &info));
        EXPECT_EQ(std::string("Client ") + host.entry.subKey, narrow(info.pszTitle));
        EXPECT_GT(info.width, 0);
        EXPECT_GT(info.height, 0);
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
        void* objects[] = {host.filter};
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::SetObjects, 1, objects));
        HWND frame = CreateWindowExA(0, "STATIC", "host frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, frame);
        RECT area = {0, 0, info.width, info.height};
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::Activate, frame, &area, FALSE));
        EXPECT_NE(nullptr, GetWindow(frame, GW_CHILD));  // the page's windows are the frame's children
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::Show, SW_SHOW));
        RECT moved = {10, 10, 10 + info.width, 10 + info.height};
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::Move, &moved));
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::IsPageDirty));
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::Apply));
        EXPECT_EQ(E_NOTIMPL, CALL(page, &PropertyPageSlots::Help, WIDE("C:\\help")));
        MSG message = {};
        EXPECT_EQ(E_NOTIMPL, CALL(page, &PropertyPageSlots::TranslateAccelerator, &message));
        EXPECT_EQ(E_POINTER, CALL(page, &PropertyPageSlots::Activate, frame, nullptr, FALSE));
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::Deactivate));
        EXPECT_EQ(nullptr, GetWindow(frame, GW_CHILD));
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::SetObjects, 0, nullptr));
        EXPECT_EQ(S_OK, CALL(page, &PropertyPageSlots::SetPageSite, nullptr));
        EXPECT_EQ(0, site.references());
        DestroyWindow(frame);
    });
#endif

    // ISynthDriver, with the host's clock and lists
    addWithHostObjects("ISynthDriver transport", instrument, [](HostSide& host, com_client::SpyLog&) {
        Face<SynthDriverSlots>* driver = host.face<SynthDriverSlots>(ids::synthDriver);
        ASSERT_NE(nullptr, driver);
        HostClock clock;
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::Connect, clock.object()));
        EXPECT_EQ(1, clock.references());
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::Start, 100));
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::Jump, 2000, 1500));
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::Stop, 3000));
        EXPECT_EQ((std::vector<LONG>{100, 1500, 2000, 3000}), clock.converted);
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::Disconnect));
        EXPECT_EQ(0, clock.references());
        EXPECT_EQ(E_POINTER, CALL(driver, &SynthDriverSlots::Connect, nullptr));
    });
    addWithHostObjects("ISynthDriver events", instrument, [](HostSide& host, com_client::SpyLog&) {
        Face<SynthDriverSlots>* driver = host.face<SynthDriverSlots>(ids::synthDriver);
        ASSERT_NE(nullptr, driver);
        HostEvents events({0, 10, 20});
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::SendEvents, 0xAAAA, 0xBBBB, 3, events.list()));
        EXPECT_EQ((std::vector<LONG>{0, 1, 2}), events.copied);
        EXPECT_EQ(E_POINTER, CALL(driver, &SynthDriverSlots::SendEvents, 0, 0, 3, nullptr));
        HostShortMessages messages({{0, 0x90, 60, 100, 0}, {5, 0x80, 60, 0, 0}});
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::SendShortMessages, 3, messages.list()));
        EXPECT_EQ((std::vector<LONG>{0, 1}), messages.fetched);
        EXPECT_EQ(E_POINTER, CALL(driver, &SynthDriverSlots::SendShortMessages, 3, nullptr));
        EXPECT_EQ(0, events.references());
        EXPECT_EQ(0, messages.references());
    });
    add("ISynthDriver programs", instrument, [](HostSide& host, com_client::SpyLog&) {
        Face<SynthDriverSlots>* driver = host.face<SynthDriverSlots>(ids::synthDriver);
        ASSERT_NE(nullptr, driver);
        LONG* banks = nullptr;
        LONG count = 0;
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::GetBanks, &banks, &count));
        ASSERT_EQ(1, count);
        EXPECT_EQ(0, banks[0]);
        CoTaskMemFree(banks);
        EXPECT_EQ(E_INVALIDARG, CALL(driver, &SynthDriverSlots::QueryProgramA, 16384, 0));
        EXPECT_EQ(S_FALSE, CALL(driver, &SynthDriverSlots::QueryProgramA, -1, -1));
        EXPECT_EQ(S_OK, CALL(driver, &SynthDriverSlots::QueryProgramB, 0, 5));
        EXPECT_EQ(E_INVALIDARG, CALL(driver, &SynthDriverSlots::QueryProgramB, 0, 128));
        void* list = &list;
        EXPECT_EQ(S_FALSE, CALL(driver, &SynthDriverSlots::GetProgramNames, 1, &list));
        EXPECT_EQ(S_FALSE, CALL(driver, &SynthDriverSlots::NotSupportedA, 1, 2, 3));
        EXPECT_EQ(S_FALSE, CALL(driver, &SynthDriverSlots::NotSupportedB, 1));
        EXPECT_EQ(S_FALSE, CALL(driver, &SynthDriverSlots::NotSupportedC, 1));
    });

    // The name lists handed out by GetProgramNames and GetParameterNames
    add("IProgramNameList of a bank", instrument, [](HostSide& host, com_client::SpyLog&) {
        Face<SynthDriverSlots>* driver = host.face<SynthDriverSlots>(ids::synthDriver);
        ASSERT_NE(nullptr, driver);
        void* made = nullptr;
        ASSERT_EQ(S_OK, CALL(driver, &SynthDriverSlots::GetProgramNames, 0, &made));
        Face<ProgramNameListSlots>* list = host.face<ProgramNameListSlots>(ids::programNameList, made);
        release(made);
        ASSERT_NE(nullptr, list);
        char text[64] = {};
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetTitle, text, 64));
        EXPECT_STREQ("Bank 0", text);
        LONG count = 0;
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetCount, &count));
        EXPECT_EQ(3, count);
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetName, 1, text, 64));
        EXPECT_STREQ("Spy 1", text);
        EXPECT_EQ(E_INVALIDARG, CALL(list, &ProgramNameListSlots::GetName, 3, text, 64));
        count = 0;
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetEntryCount, &count));
        EXPECT_EQ(3, count);
        void* position = nullptr;
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetFirstPosition, &position));
        LONG index = -1;
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetNext, &position, &index, text, 64));
        EXPECT_EQ(0, index);
        EXPECT_STREQ("Spy 0", text);
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetNameByKey, 2, text, 64));
        EXPECT_STREQ("Spy 2", text);
        EXPECT_EQ(S_FALSE, CALL(list, &ProgramNameListSlots::GetNameByKey, 9, text, 64));
    });
    add("IProgramNameList of the parameters", instrument, [](HostSide& host, com_client::SpyLog&) {
        Face<SynthDriverSlots>* driver = host.face<SynthDriverSlots>(ids::synthDriver);
        ASSERT_NE(nullptr, driver);
        void* made = nullptr;
        ASSERT_EQ(S_OK, CALL(driver, &SynthDriverSlots::GetParameterNames, &made));
        auto* list = as<ProgramNameListSlots>(made);
        char text[512] = {};
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetTitle, text, 512));
        EXPECT_EQ(testing_support::pluginPath("spy"), text);
        LONG count = 0;
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetCount, &count));
        EXPECT_EQ(2, count);
        EXPECT_EQ(S_OK, CALL(list, &ProgramNameListSlots::GetName, 1, text, 64));
        EXPECT_STREQ("P1", text);
        EXPECT_EQ(0u, CALL(list, &ProgramNameListSlots::Release));
    });

    // ISynthControl
    add("ISynthControl", instrument, [](HostSide& host, com_client::SpyLog&) {
        Face<SynthControlSlots>* control = host.face<SynthControlSlots>(ids::synthControl);
        ASSERT_NE(nullptr, control);
        SynthCommand command = {4, 0, 0xF4, 0};
        EXPECT_EQ(S_OK, CALL(control, &SynthControlSlots::Control, &command));
        EXPECT_EQ(E_POINTER, CALL(control, &SynthControlSlots::Control, nullptr));
    });
    return all;
}

class HostSideInterfaces : public com_client::ComClientFilter {
protected:
    // A host initialises COM on its thread before it makes any object.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ComClientFilter::SetUp();
    }
    void TearDown() override {
        ComClientFilter::TearDown();
        CoUninitialize();
    }

    static HRESULT classObjectOf(const com_client::ComClientFilter& client, const GUID& classId, const GUID& iid,
                                 void** object) {
        return static_cast<const HostSideInterfaces&>(client).classObject(classId, iid, object);
    }
};

TEST_F(HostSideInterfaces, EveryMethodOfEveryFilterFaceAnswersFromItsDocumentedSlot) {
    for (const Case& test : cases()) {
#ifndef _WIN32
        // The native build's sanitizer takes every object the adapter calls
        // for one of its own C++ classes, which the host's records are not.
        if (test.withHostObjects) continue;
#endif
        SCOPED_TRACE(test.name);
        HostSide host(*this, *test.entry, &HostSideInterfaces::classObjectOf);
        ASSERT_TRUE(host.ready());
        test.run(host, spy);
    }
}

}  // namespace
