// The streaming path allocates nothing: a count of every operator new made
// while the filter receives, transforms and delivers samples, in place and
// through the copy.
#include <atomic>
#include <cstdlib>
#include <new>

#include "chain_fixture.h"

namespace {
// Counting is on only around the probe and the measured calls, so allocations made elsewhere by
// the fixture or the test framework stay out of the total. Both variables are atomic because
// operator new may run on any thread.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// Kept out of line, so the compiler does not pair the replaced operators
// with malloc and free by itself.
[[gnu::noinline]] void* takeBlock(std::size_t size) {
    if (counting) ++allocations;
    // malloc(0) may return null, which operator new would take for exhausted memory and throw, so
    // a zero-byte request becomes one byte.
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void giveBack(void* block) { std::free(block); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* block = takeBlock(size)) return block;
    throw std::bad_alloc();
}
// The array form goes through the scalar one, so a new[] is still counted once, in takeBlock.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return takeBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return takeBlock(size); }
void operator delete(void* block) noexcept { giveBack(block); }
void operator delete[](void* block) noexcept { giveBack(block); }
void operator delete(void* block, std::size_t) noexcept { giveBack(block); }
void operator delete[](void* block, std::size_t) noexcept { giveBack(block); }

namespace dshow_tests {
namespace {

class StreamingAllocationTest : public ChainTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamingAllocationTest, ReceivingTransformingAndDeliveringAllocateNothing) {
    const bool copying = GetParam();
    test_graph::SourceOptions sourceOptions;
    sourceOptions.readOnly = copying;
    test_graph::SinkOptions sinkOptions;
    // Keeping records would copy each sample's bytes into a vector inside Receive, and those
    // allocations would be counted.
    sinkOptions.keepRecords = false;
    make(sourceOptions, sinkOptions);
    connect();
    // Makes sure that each parameter really exercises the path its test name promises.
    ASSERT_EQ(copying, filter->UsingDifferentAllocators());
    // Reserved before counting starts: up to 200 entries, two for each of the 100 samples, fit
    // without the vector growing.
    filter->transformedSamples.reserve(200);
    run();

    counting = true;
    // The volatile pointer keeps the compiler from dropping the new and delete pair, which C++
    // allows it to do.
    int* volatile probe = new int(1);
    delete probe;
    counting = false;
    // The exchange also sets the total back to zero, so the probe does not show in the final
    // check.
    ASSERT_EQ(1, allocations.exchange(0)) << "the count sees operator new";

    IMemInputPin* input = nullptr;
    ASSERT_EQ(S_OK, filterIn->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input)));
    const std::vector<BYTE> bytes = floatBytes(std::vector<float>(256, 0.5f));
    for (int i = 0; i < 100; ++i) {
        IMediaSample* sample = nullptr;
        ASSERT_EQ(S_OK, source->connectionAllocator()->GetBuffer(&sample, nullptr, nullptr, 0));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
        REFERENCE_TIME start = i * 100, stop = start + 100;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);

        counting = true;
        HRESULT hr = input->Receive(sample);
        // Release is measured too, since giving a buffer back is part of the streaming path. The
        // assertion waits until counting is off.
        sample->Release();
        counting = false;
        ASSERT_EQ(S_OK, hr);
    }
    input->Release();
    EXPECT_EQ(0, allocations.load());
    EXPECT_EQ(100, sink->receivedCount());
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndCopying, StreamingAllocationTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ThroughACopy" : "InPlace");
                         });

}  // namespace
}  // namespace dshow_tests
