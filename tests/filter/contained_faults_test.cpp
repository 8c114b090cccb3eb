// A graph streaming through a plug-in that faults keeps running: the fault
// is contained on whichever thread made the call, the buffers after it come
// out as the input (an effect) or as silence (an instrument), the user is
// told once from the thread that owns the idle timer (never the streaming
// thread), saving writes the state last saved or loaded (or fails, with
// none), and the filter still stops and goes away.
#include "memory_stream.h"
#include "stream_chain.h"

#include "shown_boxes.h"
#include "synth/synth_interfaces.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace filter_testing;
using testing_support::ShownBoxes;

enum class Trigger {
    ThirdBlock,        // the plug-in faults inside its processing
    ParameterThread,   // a parameter change from another thread (as MIDI input makes)
    HostEvents,        // a soft-synth host sends a note (effProcessEvents faults)
    StateSave,         // the host saves the filter's state (effGetChunk faults)
    Release,           // the plug-in faults in effClose
};

// Where the state the filter keeps comes from, before the fault.
enum class Kept { BySave, ByLoad, Nothing };

struct FaultCase {
    const char* name;
    const char* plugin;
    Trigger trigger;
    bool instrument;
    WORD formatTag;
    Kept kept;
};

const FaultCase faultCases[] = {
    {"block_effect_float", "faultblock", Trigger::ThirdBlock, false, WAVE_FORMAT_IEEE_FLOAT, Kept::BySave},
    {"block_effect_pcm", "faultblock", Trigger::ThirdBlock, false, WAVE_FORMAT_PCM, Kept::ByLoad},
    {"block_instrument_float", "faultblock", Trigger::ThirdBlock, true, WAVE_FORMAT_IEEE_FLOAT, Kept::Nothing},
    {"block_instrument_pcm", "faultblock", Trigger::ThirdBlock, true, WAVE_FORMAT_PCM, Kept::BySave},
    {"param_effect", "faultparam", Trigger::ParameterThread, false, WAVE_FORMAT_IEEE_FLOAT, Kept::Nothing},
    {"param_instrument", "faultparam", Trigger::ParameterThread, true, WAVE_FORMAT_PCM, Kept::Nothing},
    {"events_instrument", "faultevents", Trigger::HostEvents, true, WAVE_FORMAT_IEEE_FLOAT, Kept::Nothing},
    {"chunk_effect_loaded", "faultchunk", Trigger::StateSave, false, WAVE_FORMAT_IEEE_FLOAT, Kept::ByLoad},
    {"chunk_effect_nothing", "faultchunk", Trigger::StateSave, false, WAVE_FORMAT_IEEE_FLOAT, Kept::Nothing},
    {"close_effect", "faultclose", Trigger::Release, false, WAVE_FORMAT_IEEE_FLOAT, Kept::BySave},
};

// A saved state as a host keeps it: the version text, then the filter data.
std::vector<uint8_t> storedState(bool chunkMode) {
    std::vector<uint8_t> bytes;
    for (char c : std::string("00000000000 ")) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
    auto put32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    };
    if (chunkMode) {
        put32(8 + 24);
        put32(1);
        put32(8);
        for (char c : std::string("kept-it!")) bytes.push_back(static_cast<uint8_t>(c));
    } else {
        // Two programs of two parameters.
        put32(28 + 2 * (64 + 8));
        put32(0);
        put32(2);
        put32(2);
        for (int program = 0; program < 2; ++program) {
            std::string name = program == 0 ? "Kept one" : "Kept two";
            name.resize(64, '\0');
            bytes.insert(bytes.end(), name.begin(), name.end());
            for (float value : {0.125f, 0.5f}) {
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                put32(bits);
            }
        }
    }
    put32(1);  // the current program
    put32(0);
    put32(0);
    return bytes;
}

// Saves the filter's state into a fresh stream: the result and the bytes.
HRESULT saveState(IBaseFilter* filter, std::vector<uint8_t>& bytes) {
    IPersistStream* persist = nullptr;
    if (FAILED(filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) return E_NOINTERFACE;
    IStream* stream = test_graph::streamWith({});
    const HRESULT result = persist->Save(stream, TRUE);
    bytes = test_graph::allBytesOf(stream);
    stream->Release();
    persist->Release();
    return result;
}

HRESULT loadState(IBaseFilter* filter, const std::vector<uint8_t>& bytes) {
    IPersistStream* persist = nullptr;
    if (FAILED(filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) return E_NOINTERFACE;
    IStream* stream = test_graph::streamWith(bytes);
    const HRESULT result = persist->Load(stream);
    stream->Release();
    persist->Release();
    return result;
}

// A stereo buffer of small values, and the same doubled (what the faulting
// plug-ins do until they fault).
std::vector<uint8_t> inputBuffer(WORD formatTag, bool doubled = false) {
    const int factor = doubled ? 2 : 1;
    if (formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        std::vector<float> samples(2 * 512);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = factor * 0.001f * static_cast<float>(i % 200);
        return bytesOf(samples);
    }
    std::vector<int16_t> samples(2 * 512);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(factor * (static_cast<int>(i % 200) - 100));
    return bytesOf(samples);
}

// One note-on, as a soft-synth host hands short messages over.
class OneNote : public ambrelink::IShortMessageList {
public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override { return *count = 1, S_OK; }
    STDMETHODIMP GetShortMessage(LONG, ambrelink::ShortMessageRecord* message) override {
        *message = {0, 0x90, 60, 100, 0};
        return S_OK;
    }
};

void pumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(5);
    }
}

class FilterContainsFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FilterContainsFaults, TheGraphKeepsRunningAndTheUserIsToldOnce) {
    const FaultCase& test = GetParam();
    const std::vector<uint8_t> in = inputBuffer(test.formatTag);
    const std::vector<uint8_t> processed = inputBuffer(test.formatTag, true);
    const std::vector<uint8_t> afterFault = test.instrument ? std::vector<uint8_t>(in.size(), 0) : in;
    const bool faultsWhileStreaming = test.trigger != Trigger::Release;
    const DWORD hostThread = GetCurrentThreadId();

    ShownBoxes watch;
    ambrelink::PluginEntry entry = entryForPlugin(test.plugin, test.instrument);
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Unlucky Plug-in");
    {
        StreamChain chain(entry, audioType(test.formatTag, 2, test.formatTag == WAVE_FORMAT_PCM ? 16 : 32));
        ASSERT_EQ(S_OK, chain.connect());
        chain.run();
        ambrelink::VstHost* host = chain.filter->host;
        ASSERT_TRUE(host && host->isLoaded());
        std::vector<uint8_t> kept;
        if (test.kept == Kept::BySave) {
            ASSERT_EQ(S_OK, saveState(chain.filter.base, kept));
        }
        if (test.kept == Kept::ByLoad) {
            kept = storedState(host->exchangesChunks());
            ASSERT_EQ(S_OK, loadState(chain.filter.base, kept));
        }

        // The upstream filter's streaming thread delivers every buffer.
        std::vector<std::vector<BYTE>> out;
        auto stream = [&](int buffers) {
            std::thread streaming([&] {
                for (int i = 0; i < buffers; ++i) out.push_back(chain.push(in));
            });
            streaming.join();
        };
        stream(2);
        switch (test.trigger) {
        case Trigger::ThirdBlock:
            break;
        case Trigger::ParameterThread: {
            std::thread midiInput([&] { host->setParameter(0, 0.5f); });
            midiInput.join();
            break;
        }
        case Trigger::HostEvents: {
            // Due at the start of the next buffer: the plug-in gets it there.
            std::thread host([&] {
                ambrelink::ISynthDriver* driver = nullptr;
                ASSERT_EQ(S_OK, chain.filter.base->QueryInterface(ambrelink::IID_ISynthDriver,
                                                                   reinterpret_cast<void**>(&driver)));
                OneNote note;
                EXPECT_EQ(S_OK, driver->SendShortMessages(0, &note));
                driver->Release();
            });
            host.join();
            break;
        }
        case Trigger::StateSave: {
            // The host saves its project while the graph runs; the plug-in
            // crashes as it is asked for its chunk, after the version text.
            std::vector<uint8_t> during;
            const HRESULT result = saveState(chain.filter.base, during);
            if (test.kept == Kept::Nothing) {
                EXPECT_EQ(E_FAIL, result);
                EXPECT_EQ(during.size(), 24u);
            } else {
                EXPECT_EQ(S_OK, result);
                EXPECT_EQ(during, kept);
            }
            break;
        }
        case Trigger::Release:
            break;
        }
        stream(3);
        ASSERT_EQ(out.size(), 5u);
        EXPECT_EQ(out[0], processed);
        EXPECT_EQ(out[1], processed);
        for (size_t i = 2; i < out.size(); ++i) EXPECT_EQ(out[i], faultsWhileStreaming ? afterFault : processed) << i;
        EXPECT_EQ(host->hasCrashed(), faultsWhileStreaming);

        // Nothing was shown on the streaming thread; the host's thread
        // shows the message at its next idle tick.
        EXPECT_TRUE(watch.boxes().empty());
        pumpMessagesFor(200);
        chain.stop();
        pumpMessagesFor(100);

        // The user's settings survive the crash: the state last saved or
        // loaded, byte for byte; with none kept the save fails and writes
        // nothing, so the host keeps its own copy.
        std::vector<uint8_t> saved;
        const HRESULT result = saveState(chain.filter.base, saved);
        if (test.kept == Kept::Nothing) {
            EXPECT_EQ(E_FAIL, result);
            EXPECT_TRUE(saved.empty());
        } else {
            EXPECT_EQ(S_OK, result);
            EXPECT_EQ(saved, kept);
        }
        EXPECT_TRUE(host->hasCrashed() || test.trigger == Trigger::Release);
        pumpMessagesFor(100);
    }
    // Released: a fault in effClose is reported as the filter goes.
    auto shown = watch.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Ambrelink: Serious error");
    EXPECT_NE(shown[0].text.find("\"Unlucky Plug-in\""), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].thread, hostThread);
}

INSTANTIATE_TEST_SUITE_P(Plugins, FilterContainsFaults, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The floating-point modes of the calling thread that a fault can disturb:
// the x87 control word and the SSE control word without its sticky flags.
struct FloatingPointModes {
    uint16_t x87Control;
    uint32_t sseControl;
    static FloatingPointModes now() {
        FloatingPointModes modes{};
        asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(modes.x87Control), "=m"(modes.sseControl));
        modes.sseControl &= ~0x3fu;
        return modes;
    }
    void set() const { asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(x87Control), "m"(sseControl)); }
    bool operator==(const FloatingPointModes& other) const {
        return x87Control == other.x87Control && sseControl == other.sseControl;
    }
};

// A host that sets its own modes between two buffers (flush-to-zero with
// denormals-are-zero, and rounding down on both units) and then sends the
// buffer the plug-in faults in gets exactly those modes back, whatever the
// plug-in left and whatever the thread streamed under before.
TEST(FilterContainsFaults, TheStreamingThreadKeepsTheModesItSetBetweenBuffers) {
    ShownBoxes watch;  // the serious-error message, shown as the filter goes
    const ambrelink::PluginEntry entry = entryForPlugin("faultblock", false);
    StreamChain chain(entry, audioType(WAVE_FORMAT_IEEE_FLOAT, 2, 32));
    ASSERT_EQ(S_OK, chain.connect());
    chain.run();
    const std::vector<uint8_t> in = inputBuffer(WAVE_FORMAT_IEEE_FLOAT);
    std::thread([&] {
        const FloatingPointModes streamed = FloatingPointModes::now();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(chain.push(in), inputBuffer(WAVE_FORMAT_IEEE_FLOAT, true));
        FloatingPointModes hostSet = streamed;
        hostSet.x87Control = static_cast<uint16_t>((hostSet.x87Control & ~0x0c00) | 0x0400);
        hostSet.sseControl = (hostSet.sseControl & ~0x6000u) | 0x2000u | 0x8040u;
        hostSet.set();
        EXPECT_EQ(chain.push(in), in);
        EXPECT_TRUE(chain.filter->host->hasCrashed());
        const FloatingPointModes after = FloatingPointModes::now();
        streamed.set();
        EXPECT_TRUE(after == hostSet) << std::hex << after.x87Control << " " << after.sseControl << " instead of "
                                      << hostSet.x87Control << " " << hostSet.sseControl;
    }).join();
    chain.stop();
}

}  // namespace
