// What the base classes' IAMovieSetup tells the filter mapper, call by call,
// and which of the mapper's answers end a registration.
#include "dshow/streams.h"
#include "dshow/wide_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace dshow_tests {
namespace {

constexpr GUID setupFilter = {0x5E7A0001, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};
constexpr GUID otherFilter = {0x5E7A0002, 0x1B2C, 0x4D3E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

std::string text(LPCWSTR wide) {
    std::string out;
    for (; wide && *wide; ++wide) out.push_back(static_cast<char>(*wide));
    return wide ? out : "(null)";
}

std::string idName(REFGUID id) {
    if (IsEqualGUID(id, setupFilter)) return "filter";
    if (IsEqualGUID(id, otherFilter)) return "other";
    if (IsEqualGUID(id, MEDIATYPE_Audio)) return "audio";
    if (IsEqualGUID(id, GUID_NULL)) return "null";
    return "?";
}

// Writes down each call and answers it with the result set for its kind.
class RecordingMapper : public IFilterMapper {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override {
        return note("RegisterFilter " + idName(clsid) + " " + text(name) + " " + std::to_string(merit));
    }
    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return note("RegisterFilterInstance"); }
    STDMETHODIMP RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
                             CLSID connectsToFilter, LPCWSTR connectsToPin) override {
        return note("RegisterPin " + idName(filter) + " " + text(name) + " " + std::to_string(rendered) +
                    std::to_string(output) + std::to_string(zero) + std::to_string(many) + " " +
                    idName(connectsToFilter) + " " + text(connectsToPin));
    }
    STDMETHODIMP RegisterPinType(CLSID filter, LPCWSTR pin, CLSID major, CLSID sub) override {
        return note("RegisterPinType " + idName(filter) + " " + text(pin) + " " + idName(major) + " " + idName(sub));
    }
    STDMETHODIMP UnregisterFilter(CLSID filter) override { return note("UnregisterFilter " + idName(filter)); }
    STDMETHODIMP UnregisterFilterInstance(CLSID) override { return note("UnregisterFilterInstance"); }
    STDMETHODIMP UnregisterPin(CLSID, LPCWSTR) override { return note("UnregisterPin"); }
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID, CLSID) override {
        return note("EnumMatchingFilters");
    }

    std::vector<std::string> calls;
    std::map<std::string, HRESULT> answers;  // by the call's first word

private:
    HRESULT note(const std::string& call) {
        calls.push_back(call);
        auto answer = answers.find(call.substr(0, call.find(' ')));
        return answer == answers.end() ? S_OK : answer->second;
    }
};

const AMOVIESETUP_MEDIATYPE audio = {&MEDIATYPE_Audio, &GUID_NULL};
WCHAR inputName[] = OLESTR("In");
WCHAR outputName[] = OLESTR("Out");
const AMOVIESETUP_PIN pins[2] = {
    {inputName, FALSE, FALSE, FALSE, TRUE, &CLSID_NULL, OLESTR("Out"), 1, &audio},
    {outputName, TRUE, TRUE, TRUE, FALSE, &otherFilter, OLESTR("In"), 1, &audio},
};
const AMOVIESETUP_FILTER setup = {&setupFilter, OLESTR("Setup Filter"), 0x00200000, 2, pins};

const HRESULT notFound = static_cast<HRESULT>(0x80070002L);

TEST(DshowSetupRegistration, RemovesTheOldRegistrationThenRegistersFilterPinsAndTypesInOrder) {
    RecordingMapper mapper;
    mapper.answers["UnregisterFilter"] = notFound;  // nothing was there: no matter
    EXPECT_EQ(S_OK, registerFilterSetup(setup, &mapper));
    const std::vector<std::string> expected = {
        "UnregisterFilter filter",
        "RegisterFilter filter Setup Filter 2097152",
        "RegisterPin filter In 0001 null Out",
        "RegisterPinType filter In audio null",
        "RegisterPin filter Out 1110 other In",
        "RegisterPinType filter Out audio null",
    };
    EXPECT_EQ(expected, mapper.calls);
}

TEST(DshowSetupRegistration, TheFirstFailingCallEndsRegistrationButNotFoundCountsAsSuccess) {
    struct Case {
        const char* failingCall;
        HRESULT answer;
        HRESULT expected;
        size_t callsMade;
    };
    const Case cases[] = {
        {"RegisterFilter", E_ACCESSDENIED, E_ACCESSDENIED, 2},
        {"RegisterPin", E_OUTOFMEMORY, E_OUTOFMEMORY, 3},
        {"RegisterPinType", E_FAIL, E_FAIL, 4},
        {"RegisterPin", notFound, S_OK, 6},
    };
    for (const Case& c : cases) {
        RecordingMapper mapper;
        mapper.answers[c.failingCall] = c.answer;
        EXPECT_EQ(c.expected, registerFilterSetup(setup, &mapper)) << c.failingCall;
        EXPECT_EQ(c.callsMade, mapper.calls.size()) << c.failingCall;
    }
}

// A filter's setup record outside self-registration names no filter yet:
// the mapper would read a null name.
TEST(DshowSetupRegistration, ARecordWithoutAClassOrANameIsRefusedBeforeTheMapperIsAsked) {
    AMOVIESETUP_FILTER unnamed = setup;
    unnamed.strName = nullptr;
    AMOVIESETUP_FILTER classless = setup;
    classless.clsID = nullptr;
    for (const AMOVIESETUP_FILTER* record : {&unnamed, &classless}) {
        RecordingMapper mapper;
        EXPECT_EQ(E_POINTER, registerFilterSetup(*record, &mapper));
        EXPECT_TRUE(mapper.calls.empty());
    }
}

TEST(DshowSetupRegistration, UnregistrationRemovesTheFilterAndAMissingOneIsNoFailure) {
    for (HRESULT answer : {S_OK, notFound}) {
        RecordingMapper mapper;
        mapper.answers["UnregisterFilter"] = answer;
        EXPECT_EQ(S_OK, unregisterFilterSetup(setup, &mapper));
        EXPECT_EQ(std::vector<std::string>{"UnregisterFilter filter"}, mapper.calls);
    }
    RecordingMapper refusing;
    refusing.answers["UnregisterFilter"] = E_ACCESSDENIED;
    EXPECT_EQ(E_ACCESSDENIED, unregisterFilterSetup(setup, &refusing));
}

}  // namespace
}  // namespace dshow_tests
