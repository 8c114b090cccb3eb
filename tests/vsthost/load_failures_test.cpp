// Libraries that are not usable plug-ins: the three load messages, a
// library that does not load at all, and plug-ins that fault while they are
// loaded, which the fault guard survives with the serious-error dialog.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>

#include "catalog/serious_error_dialog.h"
#include "test_paths.h"
#include "vst_test_support.h"
#include "vsthost/vst_host.h"

#ifdef _WIN32
#include "dialog_bot.h"
#else
#include <compat_testing.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "vsthost/fault_guard.h"
#endif

using namespace vsthost_testing;
using ambrelink::VstHost;

namespace {

// What a user saw: one record per message box or dialog.
struct SeenMessage {
    std::string caption;
    std::string text;         // a message box's text
    std::string nameField;    // dialog 168's edit field 1001
    bool isSeriousErrorDialog = false;
};

// Runs the action and returns the windows it showed. Natively the stand-in
// records them; under Wine the dialog bot reads and answers real windows.
template <typename Action>
std::vector<SeenMessage> windowsShownBy(Action action) {
    std::vector<SeenMessage> seen;
#ifdef _WIN32
    testing_support::DialogBot bot;
    action();
    for (const auto& window : bot.seen()) {
        SeenMessage message;
        message.caption = window.caption;
        auto texts = window.staticTexts();
        if (!texts.empty()) message.text = texts.front();
        message.isSeriousErrorDialog = window.hasControl(ambrelink::seriousErrorNameField);
        message.nameField = window.textOf(ambrelink::seriousErrorNameField);
        EXPECT_EQ(window.owner, nullptr) << window.caption;
        if (!message.isSeriousErrorDialog) {
            // An OK button only. (Natively the box's exact type is checked:
            // MB_OK | MB_SYSTEMMODAL, which has no icon.)
            std::vector<std::string> buttons;
            for (const auto& control : window.controls)
                if (control.className == "Button") buttons.push_back(control.text);
            EXPECT_EQ(buttons, std::vector<std::string>{"OK"}) << window.caption;
        }
        seen.push_back(message);
    }
#else
    compat::clearRecordedWindows();
    action();
    for (const auto& box : compat::messageBoxes()) {
        EXPECT_EQ(box.type, MB_OK | MB_SYSTEMMODAL) << box.text;
        EXPECT_FALSE(box.hadOwner) << box.text;
        seen.push_back({box.caption, box.text, "", false});
    }
    for (const auto& dialog : compat::dialogs()) {
        EXPECT_FALSE(dialog.hadOwner);
        SeenMessage message;
        message.isSeriousErrorDialog = dialog.templateId == 168;
        auto field = dialog.items.find(ambrelink::seriousErrorNameField);
        if (field != dialog.items.end()) message.nameField = field->second;
        seen.push_back(message);
    }
#endif
    return seen;
}

struct RefusedCase {
    const char* plugin;
    const char* text;
    const char* caption;
};

class VstHostLoadRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(VstHostLoadRefuses, ShowsItsMessageAndStaysEmpty) {
    std::string path = testing_support::pluginPath(GetParam().plugin);
    TestOwner owner;
    VstHost host(owner);
    auto seen = windowsShownBy([&] { host.load(path.c_str()); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, GetParam().text);
    EXPECT_EQ(seen[0].caption, GetParam().caption);
    EXPECT_FALSE(host.isLoaded());
    EXPECT_FALSE(isLibraryLoaded(path));

    // With no plug-in every operation is neutral.
    EXPECT_EQ(host.getNumPrograms(), 0);
    EXPECT_EQ(host.getNumParams(), 0);
    EXPECT_EQ(host.getParameter(0), 0.0f);
    float left[256], right[256], outLeft[256], outRight[256];
    for (int i = 0; i < 256; ++i) left[i] = right[i] = outLeft[i] = outRight[i] = 0.5f;
    float* inputs[2] = {left, right};
    float* outputs[2] = {outLeft, outRight};
    VstEvents events{};
    host.processBlock(inputs, outputs, 256, &events);
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(left[i] == 0.5f && right[i] == 0.5f && outLeft[i] == 0.5f && outRight[i] == 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, VstHostLoadRefuses,
    ::testing::Values(RefusedCase{"noentry", "Not a valid VST plug-in (bad entry point)", "Ambrelink Error"},
                      RefusedCase{"nullrecord", "Not a valid VST plug-in (invalid effect)", "Ambrelink Error"},
                      RefusedCase{"nulldispatcher", "Not a valid VST plug-in (invalid effect)", "Ambrelink Error"},
                      RefusedCase{"badmagic", "Not a valid VST plug-in (bad magic)", "Error"}),
    [](const auto& info) { return std::string(info.param.plugin); });

TEST(VstHostLoadRefuses, ALibraryThatDoesNotLoadShowsNothing) {
    TestOwner owner;
    VstHost host(owner);
    auto seen = windowsShownBy([&] {
        host.load(testing_support::buildPath("plugins/no-such-plugin.dll").c_str());
        host.load("");
        host.load(std::string(300, 'a').c_str());
    });
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(host.isLoaded());
}

// The parts of the processor's state that a plug-in can spoil and that the
// code after a caught fault relies on.
struct ProcessorModes {
    uint16_t x87Control;
    uint16_t x87Tags;     // 0xffff: the x87 stack is empty
    bool x87Pending;      // an unmasked x87 exception waits for the next instruction
    uint32_t sseControl;  // MXCSR without its sticky exception flags
    bool directionFlag;

    static ProcessorModes now() {
        uint16_t environment[14];
        uint32_t mxcsr;
        uintptr_t flags;
        // fnstenv masks every x87 exception; fldenv puts the state back.
        asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
        asm volatile("stmxcsr %0" : "=m"(mxcsr));
#ifdef __x86_64__
        // Steps over the red zone, where the compiler may keep locals.
        asm volatile("lea -128(%%rsp), %%rsp\n\tpushfq\n\tpopq %0\n\tlea 128(%%rsp), %%rsp" : "=r"(flags));
#else
        asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
#endif
        return {environment[0], environment[4], (environment[2] & 0x80) != 0, mxcsr & ~0x3fu,
                (flags & 0x400) != 0};
    }
};

class VstHostFaultGuard : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { useProgramResources(); }
};

TEST_P(VstHostFaultGuard, ShowsTheSeriousErrorDialogAndCarriesOn) {
    TestOwner owner("Faulty Plug-in (catalogue name)");
    VstHost host(owner);
    // A rounding mode of the caller's own must survive the fault too.
    ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
    ProcessorModes before = ProcessorModes::now();
    auto seen = windowsShownBy([&] { host.load(testing_support::pluginPath(GetParam()).c_str()); });
    ProcessorModes after = ProcessorModes::now();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(after.x87Control, before.x87Control);
    EXPECT_EQ(after.x87Tags, 0xffff);
    EXPECT_FALSE(after.x87Pending);
    EXPECT_EQ(after.sseControl, before.sseControl);
    EXPECT_FALSE(after.directionFlag);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isSeriousErrorDialog);
    EXPECT_EQ(seen[0].nameField, "Faulty Plug-in (catalogue name)");
#ifdef _WIN32
    EXPECT_EQ(seen[0].caption, "Ambrelink: Serious error");
#endif
    EXPECT_FALSE(host.isLoaded());

    // The same host, and the process, go on working.
    Spy spy;
    ASSERT_TRUE(spy.ready());
    host.load(spy.path.c_str());
    ASSERT_TRUE(host.isLoaded());
    float left[64], right[64];
    for (int i = 0; i < 64; ++i) left[i] = right[i] = 1.0f;
    float* channels[2] = {left, right};
    VstEvents events{};
    host.processBlock(channels, channels, 64, &events);
    EXPECT_EQ(left[10], 2.0f);

    // A second faulting load in the same process is caught as well.
    TestOwner second("Second");
    VstHost other(second);
    auto again = windowsShownBy([&] { other.load(testing_support::pluginPath(GetParam()).c_str()); });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].nameField, "Second");
}

INSTANTIATE_TEST_SUITE_P(Plugins, VstHostFaultGuard, ::testing::Values("faultopen", "faultdiv", "faultfpu", "faultsse"),
                         [](const auto& info) { return std::string(info.param); });

#ifndef _WIN32
TEST(VstHostFaultGuardDeathTest, FaultsOutsideALoadAreNotSwallowed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // A guarded load first, then the same plug-in code faulting
            // outside any load: the process must die of it as usual.
            TestOwner owner;
            VstHost host(owner);
            host.load(testing_support::pluginPath("faultopen").c_str());
            HMODULE library = LoadLibraryA(testing_support::pluginPath("faultopen").c_str());
            auto entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(library, "main"));
            AEffect* record = entry(nullptr);
            record->dispatcher(record, effOpen, 0, 0, nullptr, 0.0f);
        },
#ifdef __SANITIZE_ADDRESS__
        "SEGV");  // the sanitizer's own handler reports it
#else
        "");
#endif
}

// A library that faults in its own start-up code while the system's loader
// maps it: the loader holds its lock then, and jumping out of the fault
// would leave it locked, so that every later library load on any thread
// hangs. The fault must end the process as it would without the adapter;
// a process that went on with the loader locked is the one outcome that is
// wrong (the child then reports it with exit code 3).
TEST(VstHostFaultGuardDeathTest, AFaultWhileTheLoaderMapsTheLibraryIsNotCaughtInsideTheLoader) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int loaderLeftLocked = 3;
    EXPECT_EXIT(
        {
            TestOwner owner;
            VstHost host(owner);
            host.load(testing_support::pluginPath("faultload").c_str());
            auto loaded = std::async(std::launch::async, [] {
                return LoadLibraryA(testing_support::pluginPath("passthrough").c_str()) != nullptr;
            });
            if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                std::fprintf(stderr, "the loader stayed locked\n");
                _exit(loaderLeftLocked);
            }
            std::exit(0);
        },
        [](int status) {
            if (WIFSIGNALED(status)) return true;
            return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != loaderLeftLocked;
        },
        "");
}

TEST(VstHostFaultGuardDeathTest, AFaultOnAnotherThreadDuringALoadIsNotSwallowed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // The guard covers the loading thread only: a thread that faults
            // meanwhile must not be sent back into the loading thread's span.
            ambrelink::runUnderFaultGuard(
                [](void*) {
                    std::thread other([] {
                        HMODULE library = LoadLibraryA(testing_support::pluginPath("faultopen").c_str());
                        auto entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(library, "main"));
                        AEffect* record = entry(nullptr);
                        record->dispatcher(record, effOpen, 0, 0, nullptr, 0.0f);
                    });
                    other.join();
                },
                nullptr);
            std::fprintf(stderr, "swallowed\n");
            std::exit(0);
        },
#ifdef __SANITIZE_ADDRESS__
        "SEGV");
#else
        "");
#endif
}
#endif

}  // namespace
