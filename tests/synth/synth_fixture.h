// What the instrument-path tests share: the host's side of the soft-synth
// interfaces (a clock, an event list and a short-message list of the test's
// own), host event records by kind, the MIDI recorder plug-in's log, and an
// instrument filter driven through ISynthDriver and Transform.
#pragma once

#include "filter_fixture.h"
#include "synth/synth_interfaces.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace synth_testing {

using ambrelink::HostEventRecord;

// The host's clock: host time × millisecondsPerUnit. With the instrument's
// rate of 1000 Hz one unit is then one sample.
class TestClock : public ambrelink::IHostTimeConverter {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
    // Filters may ask from their own threads at once, as a host's clock allows.
    LONG STDMETHODCALLTYPE HostTimeToMilliseconds(LONG hostTime) override { return hostTime * millisecondsPerUnit; }

    std::atomic<long> references{1};  // the test's own
    LONG millisecondsPerUnit = 1;
    bool answers = true;  // QueryInterface gives IHostTimeConverter
};

class TestEventList : public ambrelink::IHostEventList {
public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override;
    STDMETHODIMP GetEvent(LONG index, BYTE* buffer) override;

    std::vector<HostEventRecord> events;
    std::set<LONG> failing;  // indices whose copy fails
    bool countFails = false;
};

class TestMessageList : public ambrelink::IShortMessageList {
public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override;
    STDMETHODIMP GetShortMessage(LONG index, ambrelink::ShortMessageRecord* message) override;

    // Adds status, data 1 and data 2 at a host time.
    void add(LONG time, BYTE status, BYTE data1, BYTE data2) { messages.push_back({time, status, data1, data2, 0}); }
    std::vector<ambrelink::ShortMessageRecord> messages;
    LONG failAt = -1;  // the copy of this index fails
};

// Host event records.
HostEventRecord noteEvent(int32_t time, uint8_t key, uint8_t velocity, int32_t duration, uint8_t channel = 0);
HostEventRecord eventOf(int32_t kind, int32_t time, uint8_t data10, uint8_t data11 = 0, uint8_t channel = 0);
HostEventRecord programEvent(int32_t time, uint8_t program, int16_t bank);
HostEventRecord wheelEvent(int32_t time, int16_t value);
HostEventRecord parameterEvent(int32_t kind, int32_t time, uint16_t number, uint16_t value);
HostEventRecord offsetEvent(int32_t kind, int8_t amount, int32_t time = 0);

// The recorder plug-in's log, through its own library.
class RecorderLog {
public:
    RecorderLog();
    ~RecorderLog();
    bool ready() const { return logProc && clearProc; }
    void clear() { clearProc(); }
    std::vector<std::string> lines() const;
    std::vector<std::string> linesStartingWith(const std::string& start) const;
    const std::string path;

private:
    HMODULE library = nullptr;
    const char* (*logProc)() = nullptr;
    void (*clearProc)() = nullptr;
};

// A catalogued instrument (the recorder unless told otherwise) in a filter
// taking 32-bit float stereo at `rate`, with its two soft-synth faces; in
// this process unless `placement` puts it in a bridge.
class Instrument {
public:
    explicit Instrument(const std::string& plugin = "midirecorder", DWORD rate = 1000,
                        filter_testing::Placement placement = filter_testing::Placement::inProcess);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    bool ready() const { return made.made() && driver && controlFace; }
    ambrelink::AdapterFilter& filter() const { return *made; }

    // Connect to `clock` and Start at host time 0.
    void startWith(TestClock& clock);
    HRESULT send(const std::vector<HostEventRecord>& events, LONG sourceId = 0);
    HRESULT control(LONG command, LONG sourceId, BYTE setBits, BYTE clearBits = 0);
    // One silent float stereo buffer through Transform; the recorder's
    // "midi ..." lines for it.
    std::vector<std::string> play(int32_t frames);

    ambrelink::PluginEntry entry;
    filter_testing::MadeFilter made;
    ambrelink::ISynthDriver* driver = nullptr;
    ambrelink::ISynthControl* controlFace = nullptr;
    RecorderLog recorder;
};

// Pumps this thread's messages for a while, so that the idle timer fires.
void pumpMessagesFor(DWORD milliseconds);

}  // namespace synth_testing
