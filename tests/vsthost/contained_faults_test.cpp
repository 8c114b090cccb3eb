// Plug-ins that fault after they were loaded: the fault is contained on
// whatever thread made the call, the plug-in is switched off for good (no
// request reaches it again, its library stays loaded), every operation
// answers as if no plug-in were loaded, and the user is told once, from the
// thread that owns the idle timer.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "shown_boxes.h"
#ifndef _WIN32
#include <compat_testing.h>
#endif
#include "test_paths.h"
#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;
using testing_support::ShownBoxes;

namespace {

constexpr char crashCaption[] = "Ambrelink: Serious error";

struct Block {
    explicit Block(float value = 0.5f) {
        for (int c = 0; c < 2; ++c)
            for (float& sample : in[c]) sample = value;
        inputs[0] = in[0];
        inputs[1] = in[1];
        outputs[0] = out[0];
        outputs[1] = out[1];
    }
    bool untouched(float value = 0.5f) const {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                if (in[c][i] != value || out[c][i] != 0.0f) return false;
        return true;
    }
    float in[2][256];
    float out[2][256] = {};
    float* inputs[2];
    float* outputs[2];
};

void processOneBlock(VstHost& host, VstEvents* events = nullptr) {
    VstEvents none{};
    Block block;
    host.processBlock(block.inputs, block.outputs, 256, events ? events : &none);
}

struct FaultCase {
    const char* plugin;
    const char* trigger;  // what the test does to make it fault
    std::function<void(VstHost&)> makeItFault;
};

VstMidiEvent noteOn{kVstMidiType, 24, 10, 0, 0, 0, {char(0x90), 60, 100, 0}, 0, 0, 0, 0};

const FaultCase faultCases[] = {
    {"faultblock", "third_block", [](VstHost& host) { for (int i = 0; i < 3; ++i) processOneBlock(host); }},
    // Recursion without end: the fault is a stack overflow.
    {"faultoverflow", "third_block", [](VstHost& host) { for (int i = 0; i < 3; ++i) processOneBlock(host); }},
    {"faultevents", "events", [](VstHost& host) {
         VstEvents events{};
         events.numEvents = 1;
         events.events[0] = reinterpret_cast<VstEvent*>(&noteOn);
         processOneBlock(host, &events);
     }},
    {"faultparam", "setParameter", [](VstHost& host) { host.setParameter(1, 0.5f); }},
    {"faultparam", "setParameters", [](VstHost& host) {
         const VstHost::ParameterChange run[] = {{0, 0.25f}, {1, 0.5f}};
         host.setParameters(run, 2);
     }},
    {"faultparam", "getParameter", [](VstHost& host) { host.getParameter(0); }},
    {"faultchunk", "getChunk", [](VstHost& host) {
         void* data = nullptr;
         host.getChunk(false, &data);
     }},
#ifndef _WIN32
    // A failed assertion in the plug-in (abort on its own thread), as real
    // plug-ins have for block lengths they do not expect. A Windows
    // plug-in's runtime ends the process without raising an exception.
    {"faultabort", "third_block", [](VstHost& host) { for (int i = 0; i < 3; ++i) processOneBlock(host); }},
#endif
};

class VstHostContainsFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(VstHostContainsFaults, OnAnotherThreadAndThenAnswersAsIfNoPluginWereLoaded) {
    const std::string path = testing_support::pluginPath(GetParam().plugin);
    ShownBoxes watch;
    TestOwner owner("Faulty (catalogue name)");
    {
        VstHost host(owner);
        host.load(path.c_str());
        ASSERT_TRUE(host.isLoaded());
        ASSERT_EQ(host.getNumPrograms(), 2);
        host.resume();

        // The streaming thread, the MIDI input thread or another of the
        // host's threads: the guard is the calling thread's.
        std::thread caller([&] { GetParam().makeItFault(host); });
        caller.join();
        EXPECT_TRUE(host.hasCrashed());
        EXPECT_FALSE(host.isLoaded());

        // As if no plug-in were loaded; and nothing reaches it any more.
        EXPECT_EQ(host.getNumPrograms(), 0);
        EXPECT_EQ(host.getNumParams(), 0);
        EXPECT_EQ(host.getProgram(), 0);
        EXPECT_EQ(host.getParameter(0), 0.0f);
        void* chunk = &owner;
        EXPECT_EQ(host.getChunk(false, &chunk), 0);
        EXPECT_EQ(chunk, &owner);
        Block block;
        VstEvents none{};
        host.processBlock(block.inputs, block.outputs, 256, &none);
        EXPECT_TRUE(block.untouched());
        GetParam().makeItFault(host);
        host.setFormat(48000, 512);
        host.suspend();

        // Told once, on the next tick of this thread's idle timer, not on
        // the thread that faulted.
        EXPECT_TRUE(watch.boxes().empty());
        pumpMessagesFor(200);
        auto shown = watch.boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, crashCaption);
        EXPECT_NE(shown[0].text.find("\"Faulty (catalogue name)\""), std::string::npos) << shown[0].text;
        EXPECT_NE(shown[0].text.find("switched off"), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[0].thread, GetCurrentThreadId());
        EXPECT_FALSE(shown[0].hadOwner);
        EXPECT_TRUE(shown[0].okOnly);
        pumpMessagesFor(120);
    }
    EXPECT_EQ(watch.boxes().size(), 1u);
    // Its code may still be on some thread's stack: the library stays.
    EXPECT_TRUE(isLibraryLoaded(path));
}

INSTANTIATE_TEST_SUITE_P(Plugins, VstHostContainsFaults, ::testing::ValuesIn(faultCases),
                         [](const auto& info) { return std::string(info.param.plugin) + "_" + info.param.trigger; });

#ifdef _WIN32
// A fault the plug-in's own exception handler deals with is the plug-in's
// business: the block runs to its end and the plug-in stays on.
TEST(VstHostContainsFaults, AFaultThePluginHandlesItselfIsLeftToIt) {
    ShownBoxes watch;
    TestOwner owner("Handles Its Own");
    VstHost host(owner);
    host.load(testing_support::pluginPath("selfhandling").c_str());
    ASSERT_TRUE(host.isLoaded());
    host.resume();
    std::thread caller([&] {
        for (int i = 0; i < 3; ++i) {
            Block block;
            VstEvents none{};
            host.processBlock(block.inputs, block.outputs, 256, &none);
            EXPECT_EQ(block.in[0][255], 1.0f) << "block " << i;
            EXPECT_EQ(block.in[1][0], 1.0f) << "block " << i;
        }
        host.setParameter(0, 0.25f);
    });
    caller.join();
    EXPECT_FALSE(host.hasCrashed());
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(host.getParameter(0), 0.25f);
    pumpMessagesFor(120);
    EXPECT_TRUE(watch.boxes().empty());
}
#endif

TEST(VstHostContainsFaults, AFaultInEffCloseIsReportedWhenTheHostGoes) {
    const std::string path = testing_support::pluginPath("faultclose");
    ShownBoxes watch;
    TestOwner owner("Closing Trouble");
    {
        VstHost host(owner);
        host.load(path.c_str());
        ASSERT_TRUE(host.isLoaded());
        processOneBlock(host);
    }
    auto shown = watch.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, crashCaption);
    EXPECT_NE(shown[0].text.find("\"Closing Trouble\""), std::string::npos);
    EXPECT_TRUE(isLibraryLoaded(path));
}

// Faults inside the spy's processing call, in the uninstrumented code of a
// faulting test plug-in.
void faultInPluginCode(void*) {
    HMODULE library = LoadLibraryA(testing_support::pluginPath("faultparam").c_str());
    auto entry = reinterpret_cast<VstPluginEntryProc>(GetProcAddress(library, "main"));
    AEffect* record = entry(nullptr);
    record->setParameter(record, 0, 0.0f);
}

TEST(VstHostContainsFaults, NoRequestReachesACrashedPluginNotEvenEffClose) {
    Spy spy;
    ShownBoxes watch;
    TestOwner owner;
    auto host = std::make_unique<VstHost>(owner);
    ASSERT_TRUE(loadSpy(spy, *host, "askinentry=0 replacing=1"));
    host->setFormat(44100, 256);
    host->resume();
    spy.setProcessHook(faultInPluginCode, nullptr);
    spy.clearLog();
    AEffect* record = const_cast<AEffect*>(host->plugin());
    processOneBlock(*host);
    ASSERT_TRUE(host->hasCrashed());
    EXPECT_EQ(spy.log(), std::vector<std::string>{"processReplacing 256"});

    spy.clearLog();
    processOneBlock(*host);
    host->setProgram(1);
    char name[64] = "untouched";
    host->getParamName(0, name);
    host->setProgramName(0, "Renamed");
    host->suspend();
    host->unload();
    host.reset();
    EXPECT_TRUE(spy.log().empty());
    EXPECT_STREQ(name, "untouched");
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);  // what the host abandoned
    // The host went before any tick: it said so as it went.
    EXPECT_EQ(watch.boxes().size(), 1u);
}

TEST(VstHostContainsFaults, APluginThatFaultsInEffCloseAsAnotherIsLoadedIsThatPluginsCrash) {
    const std::string path = testing_support::pluginPath("faultclose");
    Spy spy;
    ShownBoxes watch;
    TestOwner owner("Closing Trouble");
    VstHost host(owner);
    host.load(path.c_str());
    ASSERT_TRUE(host.isLoaded());
    // The new load sends effClose to the plug-in before; it faults there.
    ASSERT_TRUE(loadSpy(spy, host, "askinentry=0"));
    EXPECT_FALSE(host.hasCrashed());
    EXPECT_TRUE(isLibraryLoaded(path));
    pumpMessagesFor(150);
    auto shown = watch.boxes();
    ASSERT_EQ(shown.size(), 1u);  // the crash message, not the load's dialog
    EXPECT_EQ(shown[0].caption, crashCaption);
#ifndef _WIN32
    EXPECT_TRUE(compat::dialogs().empty());  // (under Wine the boxes above include dialogs)
#endif
}

// While the crash message is up its message loop runs the thread's other
// work, and the host's own window may close the project: the host whose
// tick shows the box is destroyed under it. Once the box is answered the
// tick must not touch that host again.
VstHost* hostToDestroy = nullptr;

void destroyTheHost() {
    delete hostToDestroy;
    hostToDestroy = nullptr;
}

#ifdef _WIN32
BOOL CALLBACK findCrashBox(HWND window, LPARAM found) {
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (std::string(caption) != crashCaption) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs in every message loop of the test's thread, the box's too.
void CALLBACK closeTheProjectUnderTheBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findCrashBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    KillTimer(nullptr, timer);
    destroyTheHost();
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}
#endif

TEST(VstHostContainsFaults, AHostDestroyedWhileItsCrashMessageIsUpIsLeftAlone) {
    TestOwner owner("Short Lived");
    hostToDestroy = new VstHost(owner);
    hostToDestroy->load(testing_support::pluginPath("faultparam").c_str());
    hostToDestroy->setParameter(0, 1.0f);
    ASSERT_TRUE(hostToDestroy->hasCrashed());
    // A program change waits for the same tick.
    hostToDestroy->requestProgramChange(1);
#ifdef _WIN32
    SetTimer(nullptr, 0, 10, closeTheProjectUnderTheBox);
#else
    compat::setWhileNextMessageBoxIsUp(destroyTheHost);
#endif
    pumpMessagesFor(300);
    EXPECT_EQ(hostToDestroy, nullptr);
}

TEST(VstHostContainsFaults, ANewPluginInTheSameHostIsServedAgain) {
    Spy spy;
    ShownBoxes watch;
    TestOwner owner;
    VstHost host(owner);
    host.load(testing_support::pluginPath("faultparam").c_str());
    host.setParameter(0, 1.0f);
    ASSERT_TRUE(host.hasCrashed());
    ASSERT_TRUE(loadSpy(spy, host, "askinentry=0"));
    EXPECT_FALSE(host.hasCrashed());
    EXPECT_EQ(host.getNumPrograms(), 3);
    host.setParameter(0, 0.25f);
    EXPECT_EQ(host.getParameter(0), 0.25f);
    pumpMessagesFor(150);
    EXPECT_EQ(watch.boxes().size(), 1u);  // the first plug-in's, once
}

}  // namespace
