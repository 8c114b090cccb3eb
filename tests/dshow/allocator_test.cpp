// The memory allocator and its samples.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dshow/streams.h"
#include "test_graph.h"

namespace {

class AllocatorTest : public ::testing::Test {
protected:
    // The count of live objects is taken before the allocator exists, so TearDown can demand the
    // same number and any object left behind fails the test.
    void SetUp() override {
        baseline = CBaseObject::ObjectsActive();
        ASSERT_EQ(S_OK, CreateMemoryAllocator(&allocator));
    }
    void TearDown() override {
        // Null when a test has given up its own reference; then only the leak check remains.
        // Otherwise Release has to reach zero, which needs every sample to be back, since a sample
        // that is out keeps the allocator alive.
        if (allocator) {
            allocator->Decommit();
            EXPECT_EQ(0u, allocator->Release());
        }
        EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
    }
    // The defaults ask for no special alignment and no prefix. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void setUp(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
        ALLOCATOR_PROPERTIES request = {count, size, align, prefix}, actual = {};
        ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    }
    LONG baseline = 0;
    IMemAllocator* allocator = nullptr;
};

TEST_F(AllocatorTest, GetBufferNeedsACommittedAllocator) {
    // A junk pointer, so the null check below proves that a failed GetBuffer clears its out
    // parameter.
    IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, sample);
    // There is no buffer size to allocate yet. The working order is SetProperties, Commit,
    // GetBuffer.
    EXPECT_EQ(VFW_E_SIZENOTSET, allocator->Commit());
    setUp(2, 100);
    ASSERT_EQ(S_OK, allocator->Commit());
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(100, sample->GetSize());
    sample->Release();
    ASSERT_EQ(S_OK, allocator->Decommit());
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
}

TEST_F(AllocatorTest, PropertiesAreRoundedToTheAlignmentAndFixedWhileCommitted) {
    ALLOCATOR_PROPERTIES request = {3, 100, 16, 4}, actual = {};
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    EXPECT_EQ(3, actual.cBuffers);
    // 100 bytes and a prefix of 4 make 104, which rounds up to seven units of 16, or 112. Taking
    // the prefix off leaves 108.
    EXPECT_EQ(108, actual.cbBuffer) << "buffer and prefix fill whole alignment units";
    ALLOCATOR_PROPERTIES badAlign = {1, 100, 3, 0};
    EXPECT_EQ(VFW_E_BADALIGN, allocator->SetProperties(&badAlign, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    // Refused although the request equals the settings in force: being committed is enough.
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // GetPointer gives the address after the prefix. Stepping back 4 bytes reaches a multiple of
    // 16, so the data itself lies 4 past one.
    EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(data) - 4) % 16) << "the prefix ends where alignment says";
    sample->Release();
}

TEST_F(AllocatorTest, GetBufferWaitsUntilASampleComesBack) {
    // A single buffer makes the second request depend on the first sample's return.
    setUp(1, 16);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* first = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&first, nullptr, nullptr, 0));
    IMediaSample* none = nullptr;
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));

    // Atomic because this thread reads it while the waiter may be writing; second is read only
    // after the join.
    std::atomic<bool> got{false};
    IMediaSample* second = nullptr;
    std::thread waiter([&] {
        EXPECT_EQ(S_OK, allocator->GetBuffer(&second, nullptr, nullptr, 0));
        got = true;
    });
    // Gives the waiter time to block. A late start cannot fail the test falsely, as no sample is
    // free before the release.
    Sleep(50);
    EXPECT_FALSE(got) << "no sample free yet";
    first->Release();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(first, second) << "the one sample, back again";

    // A decommit wakes a waiter with the news.
    HRESULT waited = S_OK;
    // The only sample is still held through second, so this request must wait too. Should the
    // thread start after the decommit, it gets the same error.
    std::thread refused([&] {
        IMediaSample* third = nullptr;
        waited = allocator->GetBuffer(&third, nullptr, nullptr, 0);
    });
    Sleep(50);
    allocator->Decommit();
    refused.join();
    EXPECT_EQ(VFW_E_NOT_COMMITTED, waited);
    // Returned before TearDown, which expects its own Release to drop the last reference.
    second->Release();
}

TEST_F(AllocatorTest, ADecommittedAllocatorLivesUntilItsLastSampleReturns) {
    setUp(2, 16);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    allocator->Decommit();
    EXPECT_EQ(1u, allocator->Release()) << "the allocator's hold on itself while a sample is out";
    // The test's reference is gone, so TearDown must not touch the allocator.
    allocator = nullptr;
    EXPECT_GT(CBaseObject::ObjectsActive(), baseline) << "kept alive by the sample that is out";
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    data[0] = 1;  // still valid memory
    // The last return frees the allocator together with the buffer, so data is no longer usable
    // after it.
    sample->Release();
    EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
}

TEST_F(AllocatorTest, SamplesCarryTimesFlagsAndLengthAndForgetThemWhenReturned) {
    // With one buffer, the second GetBuffer has to reuse this sample, which is how its reset is
    // observed.
    setUp(1, 64);
    ASSERT_EQ(S_OK, allocator->Commit());
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    REFERENCE_TIME start = 0, stop = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
    REFERENCE_TIME s = 5, e = 9;
    // A start without a stop is allowed; GetTime then answers with a success code of its own, not
    // an error.
    sample->SetTime(&s, nullptr);
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
    EXPECT_EQ(5, start);
    sample->SetTime(&s, &e);
    EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
    EXPECT_EQ(9, stop);
    LONGLONG ms = 0, me = 0;
    EXPECT_EQ(VFW_E_MEDIA_TIME_NOT_SET, sample->GetMediaTime(&ms, &me));
    LONGLONG a = 100, b = 200;
    sample->SetMediaTime(&a, &b);
    EXPECT_EQ(S_OK, sample->GetMediaTime(&ms, &me));
    EXPECT_EQ(200, me);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    EXPECT_EQ(S_OK, sample->IsSyncPoint());
    EXPECT_EQ(S_OK, sample->IsPreroll());
    EXPECT_EQ(S_OK, sample->IsDiscontinuity());
    // One byte more than the buffer's 64.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(65));
    EXPECT_EQ(S_OK, sample->SetActualDataLength(10));
    EXPECT_EQ(10, sample->GetActualDataLength());
    AM_MEDIA_TYPE* type = nullptr;
    // S_FALSE is the answer when the sample carries no type of its own.
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    CMediaType changed = test_graph::audioType(WAVE_FORMAT_PCM, 1, 8000, 16);
    sample->SetMediaType(&changed);
    ASSERT_EQ(S_OK, sample->GetMediaType(&type));
    EXPECT_TRUE(changed == CMediaType(*type));
    // GetMediaType hands out a copy, which the caller has to free.
    DeleteMediaType(type);
    sample->Release();

    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    EXPECT_EQ(test_graph::SampleProperties{}, test_graph::propertiesOf(sample)) << "a fresh use starts clean";
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
    // The length goes back to the full buffer size, not to zero or to the earlier 10.
    EXPECT_EQ(64, sample->GetActualDataLength());
    sample->Release();
}

}  // namespace
