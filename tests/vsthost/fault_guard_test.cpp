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
#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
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

// What a plug-in may change in the floating-point control words and leave
// so: bits it clears and bits it sets in each.
struct ModeChange {
    const char* name;
    uint16_t x87Clear, x87Set;
    uint32_t sseClear, sseSet;
    void apply() const {
        uint16_t x87 = 0;
        uint32_t sse = 0;
        asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(x87), "=m"(sse));
        x87 = static_cast<uint16_t>((x87 & ~x87Clear) | x87Set);
        sse = (sse & ~sseClear) | sseSet;
        asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(x87), "m"(sse));
    }
};

const ModeChange modeChanges[] = {
    {"invalid_operation_unmasked", 0x0001, 0, 0x0080, 0},
    {"rounding_toward_zero", 0, 0x0c00, 0, 0x6000},
    {"flush_to_zero_and_denormals_are_zero", 0, 0, 0, 0x8040},
    {"x87_single_precision", 0x0300, 0, 0, 0},
};

void PrintTo(const ModeChange& change, std::ostream* out) { *out << change.name; }

class FaultGuardModes : public ::testing::TestWithParam<ModeChange> {};

// A call that returns normally with the modes changed gives the thread its
// own back: a span of either kind, outside all others or inside plug-in
// code (where the modes given back are the plug-in's own). Checked on a
// thread of its own, and put right by hand where the guard did not, so the
// rest of the suite runs under the modes it expects.
TEST_P(FaultGuardModes, APluginCallThatChangedThemGivesTheThreadItsModesBack) {
    std::thread([] {
        const ModeChange change = GetParam();
        auto changeThem = [&] { change.apply(); };
        auto expectGivenBack = [](const RoundingModes& expected, const char* span) {
            const RoundingModes now = RoundingModes::now();
            EXPECT_TRUE(now == expected) << span << ": x87 " << std::hex << now.x87Control << " for "
                                         << expected.x87Control << ", SSE " << now.sseControl << " for "
                                         << expected.sseControl;
            asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(expected.x87Control), "m"(expected.sseControl));
        };
        const RoundingModes host = RoundingModes::now();
        EXPECT_TRUE(runUnderFaultGuard(changeThem));
        expectGivenBack(host, "request");
        EXPECT_TRUE(ambrelink::runStreamingCallUnderFaultGuard(changeThem));
        expectGivenBack(host, "streaming call");

        auto plugin = [&] {
            std::fesetround(FE_UPWARD);
            const RoundingModes plugins = RoundingModes::now();
            EXPECT_TRUE(ambrelink::runStreamingCallUnderFaultGuard(changeThem));
            expectGivenBack(plugins, "streaming call inside plug-in code");
            EXPECT_TRUE(runUnderFaultGuard(changeThem));
            expectGivenBack(plugins, "request inside plug-in code");
        };
        EXPECT_TRUE(runUnderFaultGuard(plugin));
        expectGivenBack(host, "the plug-in's call around them");
    }).join();
}

INSTANTIATE_TEST_SUITE_P(Changes, FaultGuardModes, ::testing::ValuesIn(modeChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A fresh instance of the plug-in whose processing recurses without end
// from its third block on.
AEffect* overflowingRecord() {
    static HMODULE library = LoadLibraryA(testing_support::pluginPath("faultoverflow").c_str());
    auto entry = library ? reinterpret_cast<VstPluginEntryProc>(GetProcAddress(library, "main")) : nullptr;
    return entry ? entry(nullptr) : nullptr;
}

bool processOneBlock(AEffect* record) {
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    auto call = [&] { record->processReplacing(record, channels, channels, 64); };
    return ambrelink::runStreamingCallUnderFaultGuard(call);
}

#ifndef _WIN32
// The sanitizers give every thread they start an alternate signal stack;
// a release build's threads have none. This one is made so.
void dropTheSignalStack() {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ASSERT_EQ(sigaltstack(&none, nullptr), 0);
}
#endif

// The thread's stack runs out inside the plug-in, again and again on the
// same thread: each overflow is caught like any other fault, and leaves
// the thread able to catch the next (on Windows the stack's guard page is
// restored; natively the handler runs on a signal stack of its own).
TEST(FaultGuard, CatchesAStackOverflowAndTheNextOneOnTheSameThread) {
    bool wentOn = false;  // the system may end just the thread
    std::thread([&] {
#ifndef _WIN32
        dropTheSignalStack();
#endif
        AEffect* record = overflowingRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(processOneBlock(record));
        EXPECT_TRUE(processOneBlock(record));
        for (int overflow = 1; overflow <= 3; ++overflow) EXPECT_FALSE(processOneBlock(record)) << overflow;
        auto other = [] { faultNow(); };
        EXPECT_FALSE(runUnderFaultGuard(other));
        auto plain = [] {};
        EXPECT_TRUE(runUnderFaultGuard(plain));
        wentOn = true;
    }).join();
    EXPECT_TRUE(wentOn);
}

#ifndef _WIN32
// Made once per thread, as its first span starts, never per call; given
// back as the thread ends. A thread that has a signal stack of its own
// (the host's, a sanitizer's) keeps it.
TEST(FaultGuard, GivesAThreadWithoutASignalStackOneForItsLifetime) {
    void* madeForThread = nullptr;
    size_t madeSize = 0;
    std::thread([&] {
        dropTheSignalStack();
        auto nothing = [] {};
        EXPECT_TRUE(runUnderFaultGuard(nothing));
        stack_t first{};
        ASSERT_EQ(sigaltstack(nullptr, &first), 0);
        ASSERT_FALSE(first.ss_flags & SS_DISABLE);
        for (int call = 0; call < 200; ++call) EXPECT_TRUE(ambrelink::runStreamingCallUnderFaultGuard(nothing));
        stack_t later{};
        ASSERT_EQ(sigaltstack(nullptr, &later), 0);
        EXPECT_EQ(later.ss_sp, first.ss_sp);
        madeForThread = first.ss_sp;
        madeSize = first.ss_size;
    }).join();
    ASSERT_NE(madeForThread, nullptr);
    // No longer mapped: msync answers ENOMEM for such an address.
    EXPECT_EQ(msync(madeForThread, madeSize, MS_ASYNC), -1);
    EXPECT_EQ(errno, ENOMEM);

    std::thread([] {
        static char hostsOwn[128 * 1024];
        stack_t own{};
        own.ss_sp = hostsOwn;
        own.ss_size = sizeof hostsOwn;
        ASSERT_EQ(sigaltstack(&own, nullptr), 0);
        auto nothing = [] {};
        EXPECT_TRUE(runUnderFaultGuard(nothing));
        stack_t now{};
        ASSERT_EQ(sigaltstack(nullptr, &now), 0);
        EXPECT_EQ(now.ss_sp, static_cast<void*>(hostsOwn));
        dropTheSignalStack();
    }).join();
}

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
