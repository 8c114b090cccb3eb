// The streaming path allocates nothing: this program replaces the global
// operator new (every form) with one that counts while a test asks it to,
// and runs many Transform calls in each sample layout. The same
// replacement can make one non-throwing allocation fail, which shows that
// a filter that cannot get its memory is never handed out. Allocations made
// with malloc directly are not seen here; the product's code allocates
// with new only, and the platform calls Transform makes (the lock) do not
// allocate.
#include "filter_fixture.h"

#include "catalog/library_state.h"
#include "filter/create_filter.h"
#include "synth/synth_interfaces.h"
#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// When not negative: the number of non-throwing allocations still to
// succeed; the one after them fails (and only that one).
std::atomic<long> nothrowAllocationsBeforeFailure{-1};

void* countedAllocation(std::size_t bytes) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes ? bytes : 1);
}

void* failableAllocation(std::size_t bytes) {
    if (nothrowAllocationsBeforeFailure.load() >= 0 && nothrowAllocationsBeforeFailure.fetch_sub(1) == 0)
        return nullptr;
    return countedAllocation(bytes);
}

void* countedAlignedAllocation(std::size_t bytes, std::align_val_t alignment) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (bytes + align - 1) / align * align;
#ifdef _WIN32
    return _aligned_malloc(rounded ? rounded : align, align);
#else
    return std::aligned_alloc(align, rounded ? rounded : align);
#endif
}

void alignedRelease(void* block) {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

}  // namespace

void* operator new(std::size_t bytes) {
    if (void* block = countedAllocation(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
    if (void* block = countedAllocation(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return failableAllocation(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return failableAllocation(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    if (void* block = countedAlignedAllocation(bytes, alignment)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    if (void* block = countedAlignedAllocation(bytes, alignment)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAlignedAllocation(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAlignedAllocation(bytes, alignment);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { alignedRelease(block); }
void operator delete[](void* block, std::align_val_t) noexcept { alignedRelease(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { alignedRelease(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { alignedRelease(block); }

namespace {

using namespace filter_testing;

struct CountedSpan {
    CountedSpan() {
        allocations = 0;
        counting = true;
    }
    ~CountedSpan() { counting = false; }
    long count() const { return allocations.load(); }
};

// What `calls` Transform calls of one buffer allocate. The first buffer of
// a new length sets the plug-in's block size, which sizes the host's own
// buffers: it goes before the count.
long allocationsWhileStreaming(ambrelink::AdapterFilter& filter, size_t bufferBytes, int calls) {
    std::vector<uint8_t> bytes(bufferBytes, 0x11);
    BufferSample sample(bytes);
    filter.Transform(&sample);
    CountedSpan span;
    for (int call = 0; call < calls; ++call) filter.Transform(&sample);
    return span.count();
}

TEST(FilterAllocations, TheCounterSeesTheTestsAndTheLibrarysAllocations) {
    long seen = 0;
    {
        CountedSpan span;
        int* block = new int(7);
        seen = span.count();
        delete block;
    }
    EXPECT_EQ(1, seen);

    // Making a filter allocates its buffers and event records.
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    {
        CountedSpan span;
        MadeFilter filter(entry);
        seen = span.count();
    }
    EXPECT_GE(seen, 5);
}

TEST(FilterAllocations, ThousandsOfTransformCallsAllocateNothing) {
    struct Layout {
        const char* name;
        WORD formatTag;
        WORD channels;
        size_t frameBytes;
    };
    const Layout layouts[] = {{"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 8},
                              {"float mono", WAVE_FORMAT_IEEE_FLOAT, 1, 4},
                              {"16-bit stereo", WAVE_FORMAT_PCM, 2, 4},
                              {"16-bit mono", WAVE_FORMAT_PCM, 1, 2}};
    for (const char* plugin : {"passthrough", "gain"}) {
        ambrelink::PluginEntry entry = entryForPlugin(plugin);
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        ASSERT_TRUE(filter->host->isLoaded());
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(plugin) + ", " + layout.name);
            useFormat(*filter, layout.formatTag, layout.channels);
            EXPECT_EQ(0, allocationsWhileStreaming(*filter, 512 * layout.frameBytes, 2000));
        }
        CountedSpan streamingSpan;
        filter->StartStreaming();
        filter->StopStreaming();
        EXPECT_EQ(0, streamingSpan.count()) << "switching the plug-in on and off";
    }
}

// The same for the formats beyond 16-bit and float stereo, through plug-ins
// of more channels than the stream and of fewer, and in double precision.
TEST(FilterAllocations, TheWiderFormatsAllocateNothingEither) {
    struct Layout {
        const char* name;
        CMediaType type;
        size_t frameBytes;
    };
    const Layout layouts[] = {
        {"24-bit 5.1", test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 6, 48000, 24, 24, 0x3F), 18},
        {"24 bits in 32, 7.1", test_graph::extensibleAudioType(WAVE_FORMAT_PCM, 8, 48000, 32, 24, 0x63F), 32},
        {"32-bit stereo", test_graph::audioType(WAVE_FORMAT_PCM, 2, 48000, 32), 8},
        {"64-bit float, 8 channels", test_graph::audioType(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 64), 64},
        {"extensible float mono", test_graph::extensibleAudioType(WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 32), 4},
    };
    for (const char* plugin : {"passthrough", "mixer_6_6", "mixer_8_8"}) {
        ambrelink::PluginEntry entry = entryForPlugin(plugin);
        MadeFilter filter(entry);
        ASSERT_TRUE(filter.made());
        ASSERT_TRUE(filter->host->isLoaded());
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(plugin) + ", " + layout.name);
            ASSERT_EQ(S_OK, filter->SetMediaType(PINDIR_INPUT, &layout.type));
            EXPECT_EQ(0, allocationsWhileStreaming(*filter, 512 * layout.frameBytes, 500));
        }
    }
}

// A clock of one millisecond per host unit, and a list of host events.
struct MillisecondClock : ambrelink::IHostTimeConverter {
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    LONG STDMETHODCALLTYPE HostTimeToMilliseconds(LONG time) override { return time; }
};

struct EventList : ambrelink::IHostEventList {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Reserved() override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG* count) override {
        *count = static_cast<LONG>(events.size());
        return S_OK;
    }
    STDMETHODIMP GetEvent(LONG index, BYTE* buffer) override {
        events[static_cast<size_t>(index)].toBytes(buffer);
        return S_OK;
    }
    std::vector<ambrelink::HostEventRecord> events;
};

TEST(FilterAllocations, TheMidiBlockAllocatesNothingWithEventsDue) {
    // The sine instrument allocates nothing itself. At 1000 Hz a host unit is a sample.
    ambrelink::PluginEntry entry = entryForPlugin("sine", true);
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2, 1000);
    ambrelink::ISynthDriver* driver = nullptr;
    ASSERT_EQ(S_OK, filter.base->QueryInterface(ambrelink::IID_ISynthDriver, reinterpret_cast<void**>(&driver)));
    MillisecondClock clock;
    ASSERT_EQ(S_OK, driver->Connect(&clock));
    ASSERT_EQ(S_OK, driver->Start(0));
    filter->StartStreaming();
    std::vector<uint8_t> bytes(512 * 8, 0);
    BufferSample sample(bytes);
    filter->Transform(&sample);

    // Notes (whose note-offs the streaming thread schedules), parameter
    // numbers (whose controllers it expands), the wheel, a jump and a stop,
    // all sent before the buffers that play them; then more than 512 in one buffer.
    EventList list;
    for (int32_t i = 0; i < 3000; ++i) {
        ambrelink::HostEventRecord event;
        event.time = 512 + i * 7;
        event.kind = i % 5 == 0 ? ambrelink::hostEventRegisteredParameter : (i % 7 == 0 ? ambrelink::hostEventWheel
                                                                                        : ambrelink::hostEventNote);
        event.data[0] = static_cast<uint8_t>(40 + i % 40);
        event.data[1] = 100;
        event.setInt32At(13, 300);
        list.events.push_back(event);
    }
    for (int32_t i = 0; i < 700; ++i) {
        ambrelink::HostEventRecord event;
        event.time = 30000;
        event.kind = ambrelink::hostEventController;
        event.data[0] = 7;
        list.events.push_back(event);
    }
    ASSERT_EQ(S_OK, driver->SendEvents(0, 0, 0, &list));
    ASSERT_EQ(S_OK, driver->Jump(40000, 35000));
    ASSERT_EQ(S_OK, driver->SendEvents(0, 0, 0, &list));
    ASSERT_EQ(S_OK, driver->Stop(42000));

    long seen = 0;
    int withEvents = 0;
    {
        CountedSpan span;
        for (int call = 0; call < 100; ++call) {
            filter->Transform(&sample);
            if (filter->instrument.eventList()->numEvents > 0) ++withEvents;
        }
        seen = span.count();
    }
    EXPECT_EQ(0, seen);
    EXPECT_GT(withEvents, 40);
    driver->Disconnect();
    driver->Release();
}

TEST(FilterAllocations, AFilterThatCannotGetItsMemoryIsDestroyedAndNotHandedOut) {
    ambrelink::PluginEntry entry = entryForPlugin("passthrough");
    const LONG liveBefore = InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0);
    const LONG baseObjectsBefore = CBaseObject::ObjectsActive();
    int failures = 0;
    for (long survivors = 0;; ++survivors) {
        SCOPED_TRACE("allocation " + std::to_string(survivors) + " fails");
        void* object = reinterpret_cast<void*>(1);
        nothrowAllocationsBeforeFailure = survivors;
        const HRESULT result = ambrelink::createAdapterFilter(entry, nullptr, IID_IBaseFilter, &object);
        const bool failureHappened = nothrowAllocationsBeforeFailure.load() < 0;
        nothrowAllocationsBeforeFailure = -1;
        if (result == S_OK) {
            ASSERT_NE(nullptr, object);
            static_cast<IBaseFilter*>(object)->Release();
            // Once every allocation succeeded, the filter was made whole.
            if (!failureHappened) break;
        } else {
            ++failures;
            EXPECT_EQ(E_OUTOFMEMORY, result);
            EXPECT_EQ(nullptr, object);
        }
        EXPECT_EQ(liveBefore, InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0));
        EXPECT_EQ(baseObjectsBefore, CBaseObject::ObjectsActive());
        ASSERT_LT(survivors, 1000);
    }
    // The object itself, the host, the event list and records and both work buffers.
    EXPECT_GE(failures, 6);
}

}  // namespace
