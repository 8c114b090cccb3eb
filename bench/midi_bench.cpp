// The instrument path's speed: timed events sent through ISynthDriver
// (as timed events or as short messages), queued by the translator, fetched
// and written into the event records by the MIDI block of a 512-frame float
// Transform, with 0, 16 and 512 events due per buffer, through the
// pass-through plug-in. The table gives events per second through the whole
// MIDI block (target: 10 million) and each time over the same buffer with
// no events, as medians of interleaved rounds. The stream runs at 1000 Hz
// with a clock of one millisecond per host unit, so host time n is sample n.
#include "filter/adapter_filter.h"
#include "filter/create_filter.h"
#include "synth/synth_interfaces.h"
#include "vsthost/vst_host.h"

#include "buffer_sample.h"
#include "test_graph.h"

#include "interleaved_timer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ambrelink;

constexpr int32_t frames = 512;
const int eventCounts[] = {0, 16, 512};

struct Clock : IHostTimeConverter {
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = static_cast<IHostTimeConverter*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    LONG STDMETHODCALLTYPE HostTimeToMilliseconds(LONG time) override { return time; }
};

struct Events : IHostEventList {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override {
        *count = static_cast<LONG>(records.size());
        return S_OK;
    }
    STDMETHODIMP GetEvent(LONG index, BYTE* buffer) override {
        records[static_cast<size_t>(index)].toBytes(buffer);
        return S_OK;
    }
    std::vector<HostEventRecord> records;
};

struct Messages : IShortMessageList {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override {
        *count = static_cast<LONG>(records.size());
        return S_OK;
    }
    STDMETHODIMP GetShortMessage(LONG index, ShortMessageRecord* message) override {
        *message = records[static_cast<size_t>(index)];
        return S_OK;
    }
    std::vector<ShortMessageRecord> records;
};

// An instrument filter with the pass-through plug-in, streaming float stereo.
class Instrument {
public:
    Instrument() {
        std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Pass-through");
        std::snprintf(entry.FullPath, sizeof entry.FullPath, "%s", AMBRELINK_PASSTHROUGH_PLUGIN);
        entry.defMidiPort = -1;
        entry.registerAsSynth = 1;
        if (FAILED(createAdapterFilter(entry, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&base)))) return;
        IAdapterPageLink* link = nullptr;
        base->QueryInterface(IID_IAdapterPageLink, reinterpret_cast<void**>(&link));
        link->AttachPage(nullptr, &filter);
        link->Release();
        CMediaType type = test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 1000, 32);
        filter->SetMediaType(PINDIR_INPUT, &type);
        base->QueryInterface(IID_ISynthDriver, reinterpret_cast<void**>(&driver));
        driver->Connect(&clock);
        driver->Start(0);
        filter->StartStreaming();
    }
    ~Instrument() {
        if (filter) filter->StopStreaming();
        if (driver) {
            driver->Disconnect();
            driver->Release();
        }
        if (base) base->Release();
    }
    bool ready() const { return filter && driver && filter->host && filter->host->isLoaded(); }

    PluginEntry entry{};
    IBaseFilter* base = nullptr;
    AdapterFilter* filter = nullptr;
    ISynthDriver* driver = nullptr;
    Clock clock;
};

// One buffer's worth: `count` controller events spread over the next
// buffer, sent, then that buffer run.
class EventsCase {
public:
    EventsCase(int count, bool shortMessages) : count(count), shortMessages(shortMessages), bytes(frames * 8, 0) {
        events.records.resize(static_cast<size_t>(count));
        messages.records.resize(static_cast<size_t>(count));
        test_graph::BufferSample sample(bytes);
        if (instrument.ready()) instrument.filter->Transform(&sample);  // the plug-in takes this block size
    }
    bool ready() const { return instrument.ready(); }

    void run() {
        for (int i = 0; i < count; ++i) {
            const LONG time = bufferStart + (i * frames) / count;
            if (shortMessages) {
                messages.records[static_cast<size_t>(i)] = {time, 0xB0, 7, static_cast<BYTE>(i & 0x7F), 0};
            } else {
                HostEventRecord& record = events.records[static_cast<size_t>(i)];
                record.time = time;
                record.kind = hostEventController;
                record.data[0] = 7;
                record.data[1] = static_cast<uint8_t>(i & 0x7F);
            }
        }
        if (count) {
            if (shortMessages)
                instrument.driver->SendShortMessages(0, &messages);
            else
                instrument.driver->SendEvents(0, 0, 0, &events);
        }
        test_graph::BufferSample sample(bytes);
        instrument.filter->Transform(&sample);
        if (instrument.filter->instrument.eventList()->numEvents != count) lost = true;
        bufferStart += frames;
    }

    bool lost = false;

private:
    Instrument instrument;
    int count;
    bool shortMessages;
    std::vector<uint8_t> bytes;
    Events events;
    Messages messages;
    LONG bufferStart = frames;
};

}  // namespace

int main() {
    struct Row {
        const char* kind;
        int count;
        std::shared_ptr<EventsCase> work;
    };
    std::vector<Row> rows;
    std::vector<std::function<void()>> cases;
    for (bool shortMessages : {false, true}) {
        for (int count : eventCounts) {
            auto work = std::make_shared<EventsCase>(count, shortMessages);
            if (!work->ready()) {
                std::fprintf(stderr, "midi_bench: no instrument filter with the pass-through plug-in\n");
                return 1;
            }
            rows.push_back({shortMessages ? "short messages" : "timed events", count, work});
            cases.push_back([work] { work->run(); });
        }
    }
    const std::vector<bench::CaseTimes> times = bench::timeInterleaved(cases, bench::TimerSettings{});

    std::printf("MIDI block of a %d-frame float Transform (pass-through plug-in), medians of interleaved rounds:\n",
                frames);
    std::printf("%-16s %5s %12s %12s %10s\n", "sent as", "due", "per buffer", "events/s", "vs none");
    bool met = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t none = i - i % 3;  // the same kind with no events
        const double nanoseconds = times[i].median();
        char rate[32] = "-";
        if (rows[i].count) {
            const double perSecond = rows[i].count / (nanoseconds * 1e-9);
            std::snprintf(rate, sizeof rate, "%.1f M", perSecond / 1e6);
            if (rows[i].count == 512 && perSecond < 10e6) met = false;
        }
        std::printf("%-16s %5d %9.0f ns %12s %9.2fx%s\n", rows[i].kind, rows[i].count, nanoseconds, rate,
                    bench::medianRatio(times[i], times[none]), rows[i].work->lost ? "  (events went missing)" : "");
    }
    std::printf("target: at least 10 M events per second with 512 due: %s\n", met ? "met" : "MISSED");
    return 0;
}
