// The fault guard itself: spans nest and belong to their thread, many
// threads can fault at once, and a fault of our own outside every span
// still ends the process loudly.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <thread>
#include <vector>

#include "test_paths.h"
#include "vsthost/fault_guard.h"
#include "vsthost/vst2_abi.h"

#ifndef _WIN32
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#endif

using ambrelink::runUnderFaultGuard;

namespace {

// The record of a test plug-in whose setParameter faults, called directly:
// the fault happens in the plug-in's own (uninstrumented) code.
AEffect* faultingRecord() {
    static AEffect* record = [] {
        HMODULE library = LoadLibraryA(testing_support::pluginPath("faultparam").c_str());
        auto entry = library ? reinterpret_cast<VstPluginEntryProc>(GetProcAddress(library, "main")) : nullptr;
        return entry ? entry(nullptr) : nullptr;
    }();
    return record;
}

void faultNow() {
    AEffect* record = faultingRecord();
    record->setParameter(record, 0, 0.0f);
}

TEST(FaultGuard, SpansNestAndTheInnermostCatches) {
    ASSERT_NE(faultingRecord(), nullptr);
    int reached = 0;
    bool innerFinished = true;
    auto outer = [&] {
        auto inner = [&] {
            ++reached;
            faultNow();
            reached += 100;  // never
        };
        innerFinished = runUnderFaultGuard(inner);
        ++reached;  // the outer span goes on
    };
    EXPECT_TRUE(runUnderFaultGuard(outer));
    EXPECT_FALSE(innerFinished);
    EXPECT_EQ(reached, 2);

    // A fault in the outer span after an inner one has finished is the
    // outer span's.
    auto outerFaulting = [&] {
        auto inner = [&] { ++reached; };
        innerFinished = runUnderFaultGuard(inner);
        faultNow();
    };
    EXPECT_FALSE(runUnderFaultGuard(outerFaulting));
    EXPECT_TRUE(innerFinished);
    EXPECT_EQ(reached, 3);
    // And with no span left, ordinary work runs to its end.
    auto plain = [&] { ++reached; };
    EXPECT_TRUE(runUnderFaultGuard(plain));
    EXPECT_EQ(reached, 4);
}

TEST(FaultGuard, ThreadsFaultingAtTheSameTimeEachCatchTheirOwn) {
    ASSERT_NE(faultingRecord(), nullptr);
    constexpr int threadCount = 4;
    constexpr int faultsEach = 100;
    std::atomic<int> caught{0}, finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < faultsEach; ++i) {
                // Every other call on odd threads finishes normally, so
                // faulting and finishing spans interleave across threads.
                const bool faults = (t % 2 == 0) || (i % 2 == 0);
                auto body = [&] {
                    if (faults) faultNow();
                };
                if (runUnderFaultGuard(body))
                    finished.fetch_add(1);
                else
                    caught.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(caught.load(), 2 * faultsEach + 2 * (faultsEach / 2));
    EXPECT_EQ(finished.load(), 2 * (faultsEach / 2));
}

// The rounding modes of both floating-point units, as the caller sees them.
struct RoundingModes {
    uint16_t x87Control;
    uint32_t sseControl;
    static RoundingModes now() {
        RoundingModes modes{};
        asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(modes.x87Control), "=m"(modes.sseControl));
        modes.sseControl &= ~0x3fu;  // the sticky exception flags are no mode
        return modes;
    }
    bool operator==(const RoundingModes& other) const {
        return x87Control == other.x87Control && sseControl == other.sseControl;
    }
};

// A fault in a streaming call gives the thread back the modes it ran its
// spans under, also when the body changed them first as a plug-in may; a
// span outside all others makes the modes the thread set since then the
// ones it gets back; and a streaming call inside plug-in code restores the
// modes it was entered under. Each case on a thread of its own.
TEST(FaultGuard, AFaultInAStreamingCallRestoresTheThreadsModes) {
    ASSERT_NE(faultingRecord(), nullptr);
    auto spoilModesAndFault = [] {
        std::fesetround(FE_TOWARDZERO);
        faultNow();
    };
    auto onItsOwnThread = [](auto check) { std::thread(check).join(); };

    onItsOwnThread([&] {
        ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
        const RoundingModes streaming = RoundingModes::now();
        auto nothing = [] {};
        for (int block = 0; block < 3; ++block) EXPECT_TRUE(ambrelink::runStreamingCallUnderFaultGuard(nothing));
        EXPECT_FALSE(ambrelink::runStreamingCallUnderFaultGuard(spoilModesAndFault));
        EXPECT_TRUE(RoundingModes::now() == streaming);
    });
    onItsOwnThread([&] {
        auto nothing = [] {};
        EXPECT_TRUE(ambrelink::runStreamingCallUnderFaultGuard(nothing));
        ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
        const RoundingModes changed = RoundingModes::now();
        EXPECT_TRUE(ambrelink::runUnderFaultGuard(nothing));  // a request between two buffers
        EXPECT_FALSE(ambrelink::runStreamingCallUnderFaultGuard(spoilModesAndFault));
        EXPECT_TRUE(RoundingModes::now() == changed);
    });
    onItsOwnThread([&] {
        RoundingModes insidePlugin{};
        bool innerFinished = true;
        auto plugin = [&] {
            std::fesetround(FE_UPWARD);
            insidePlugin = RoundingModes::now();
            innerFinished = ambrelink::runStreamingCallUnderFaultGuard(spoilModesAndFault);
            EXPECT_TRUE(RoundingModes::now() == insidePlugin);
            std::fesetround(FE_TONEAREST);
        };
        EXPECT_TRUE(ambrelink::runUnderFaultGuard(plugin));
        EXPECT_FALSE(innerFinished);
    });
}

// The SSE control word is kept exactly where the processor has the unit,
// as the system (natively the compiler's own feature check) reports it; the
// fault cases of VstHostFaultGuard show that it is then restored.
TEST(FaultGuard, KeepsTheSseControlWordWhereTheProcessorHasTheUnit) {
#ifdef _WIN32
    const bool hasUnit = IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != FALSE;
#else
    __builtin_cpu_init();
    const bool hasUnit = __builtin_cpu_supports("sse") != 0;
#endif
    EXPECT_EQ(ambrelink::faultGuardKeepsSseControl(), hasUnit);
}

#ifndef _WIN32
TEST(FaultGuardDeathTest, OurOwnFaultOutsideEverySpanStillCrashesLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // The process-wide handlers are in place once a span has run.
            auto nothing = [] {};
            runUnderFaultGuard(nothing);
            auto caught = [] { faultNow(); };
            runUnderFaultGuard(caught);
            // A stray write of our own (not through a null pointer, which
            // the undefined-behaviour checks would stop first).
            *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16)) = 1;
            std::fprintf(stderr, "swallowed\n");
            std::exit(0);
        },
#ifdef __SANITIZE_ADDRESS__
        "AddressSanitizer: SEGV");  // the sanitizer's own report
#else
        "");
#endif
}
#endif

}  // namespace
