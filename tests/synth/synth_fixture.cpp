#include "synth_fixture.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <sstream>

namespace synth_testing {

using namespace ambrelink;

STDMETHODIMP TestClock::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (answers && (IsEqualGUID(iid, IID_IHostTimeConverter) || IsEqualGUID(iid, IID_IUnknown))) {
        *object = static_cast<IHostTimeConverter*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP TestEventList::GetCount(LONG* count) {
    if (countFails) return E_FAIL;
    *count = static_cast<LONG>(events.size());
    return S_OK;
}

STDMETHODIMP TestEventList::GetEvent(LONG index, BYTE* buffer) {
    if (failing.count(index) || index < 0 || index >= static_cast<LONG>(events.size())) return E_FAIL;
    events[static_cast<size_t>(index)].toBytes(buffer);
    return S_OK;
}

STDMETHODIMP TestMessageList::GetCount(LONG* count) {
    *count = static_cast<LONG>(messages.size());
    return S_OK;
}

STDMETHODIMP TestMessageList::GetShortMessage(LONG index, ShortMessageRecord* message) {
    if (index == failAt || index < 0 || index >= static_cast<LONG>(messages.size())) return E_FAIL;
    *message = messages[static_cast<size_t>(index)];
    return S_OK;
}

HostEventRecord noteEvent(int32_t time, uint8_t key, uint8_t velocity, int32_t duration, uint8_t channel) {
    HostEventRecord record = eventOf(hostEventNote, time, key, velocity, channel);
    record.setInt32At(13, duration);
    return record;
}

HostEventRecord eventOf(int32_t kind, int32_t time, uint8_t data10, uint8_t data11, uint8_t channel) {
    HostEventRecord record;
    record.time = time;
    record.kind = kind;
    record.channel = channel;
    record.data[0] = data10;
    record.data[1] = data11;
    return record;
}

HostEventRecord programEvent(int32_t time, uint8_t program, int16_t bank) {
    HostEventRecord record = eventOf(hostEventProgram, time, program);
    record.setInt16At(12, bank);
    return record;
}

HostEventRecord wheelEvent(int32_t time, int16_t value) {
    HostEventRecord record = eventOf(hostEventWheel, time, 0);
    record.setInt16At(10, value);
    return record;
}

HostEventRecord parameterEvent(int32_t kind, int32_t time, uint16_t number, uint16_t value) {
    HostEventRecord record = eventOf(kind, time, 0);
    record.setInt16At(10, static_cast<int16_t>(number));
    record.setInt16At(12, static_cast<int16_t>(value));
    return record;
}

HostEventRecord offsetEvent(int32_t kind, int8_t amount, int32_t time) {
    HostEventRecord record = eventOf(kind, time, 0);
    record.amount = amount;
    return record;
}

RecorderLog::RecorderLog() : path(testing_support::pluginPath("midirecorder")) {
    library = LoadLibraryA(path.c_str());
    if (!library) return;
    logProc = reinterpret_cast<const char* (*)()>(GetProcAddress(library, "recorderLog"));
    clearProc = reinterpret_cast<void (*)()>(GetProcAddress(library, "recorderClear"));
}

RecorderLog::~RecorderLog() {
    if (library) FreeLibrary(library);
}

std::vector<std::string> RecorderLog::lines() const {
    std::vector<std::string> all;
    std::istringstream text(logProc ? logProc() : "");
    for (std::string line; std::getline(text, line);) all.push_back(line);
    return all;
}

std::vector<std::string> RecorderLog::linesStartingWith(const std::string& start) const {
    std::vector<std::string> matching;
    for (const std::string& line : lines())
        if (line.compare(0, start.size(), start) == 0) matching.push_back(line);
    return matching;
}

Instrument::Instrument(const std::string& plugin, DWORD rate, filter_testing::Placement placement)
    : entry(filter_testing::placedEntry(plugin, placement, true)), made(entry) {
    if (!made.made()) return;
    filter_testing::useFormat(*made, WAVE_FORMAT_IEEE_FLOAT, 2, rate);
    made.base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver));
    made.base->QueryInterface(IID_ISynthControl, reinterpret_cast<void**>(&controlFace));
    made->StartStreaming();
}

Instrument::~Instrument() {
    if (made.made()) made->StopStreaming();
    if (driver) {
        driver->Disconnect();
        driver->Release();
    }
    if (controlFace) controlFace->Release();
}

void Instrument::startWith(TestClock& clock) {
    EXPECT_EQ(S_OK, driver->Connect(&clock));
    EXPECT_EQ(S_OK, driver->Start(0));
}

HRESULT Instrument::send(const std::vector<HostEventRecord>& events, LONG sourceId) {
    TestEventList list;
    list.events = events;
    return driver->SendEvents(0, 0, sourceId, &list);
}

HRESULT Instrument::control(LONG command, LONG sourceId, BYTE setBits, BYTE clearBits) {
    SynthControlCommand order{command, sourceId, setBits, clearBits};
    return controlFace->Control(&order);
}

std::vector<std::string> Instrument::play(int32_t frames) {
    recorder.clear();
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 8, 0);
    EXPECT_EQ(S_OK, filter_testing::transformBytes(*made, bytes));
    return recorder.linesStartingWith("midi");
}

void pumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

}  // namespace synth_testing
