// What only a bridge can do to its host, and what the host does about it:
// a bridge killed in the middle of a buffer, a plug-in that hangs there, a
// plug-in that faults in the bridge, a host that unloads while a buffer is
// in flight, and many instances made and let go. In each the host lives
// on, the plug-in is switched off, the user is told once, and no process,
// handle or mapping is left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bridge_fixture.h"
#include "shown_boxes.h"
#include "test_paths.h"
#include "vsthost/vst_host.h"

using namespace bridge_testing;
using ambrelink::VstHost;
using testing_support::ShownBoxes;
using vsthost_testing::Spy;

namespace {

constexpr char crashCaption[] = "Ambrelink: Serious error";

using Clock = std::chrono::steady_clock;

struct Block {
    float left[512];
    float right[512];
    float* channels[2] = {left, right};
    Block() {
        for (int i = 0; i < 512; ++i) left[i] = right[i] = 0.25f;
    }
    bool untouched() const {
        for (int i = 0; i < 512; ++i)
            if (left[i] != 0.25f || right[i] != 0.25f) return false;
        return true;
    }
};

int crashBoxes(ShownBoxes& shown) {
    int count = 0;
    for (const auto& box : shown.boxes()) count += box.caption == crashCaption;
    return count;
}

bool processRuns(unsigned long id) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lu/stat", id);
    FILE* status = std::fopen(path, "r");
    if (!status) return false;
    char line[512] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, status);
    std::fclose(status);
    const char* close = std::strrchr(line, ')');
    (void)got;
    return close && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
#endif
}

void killProcess(unsigned long id) {
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    TerminateProcess(process, 9);
    CloseHandle(process);
#else
    kill(static_cast<pid_t>(id), SIGKILL);
#endif
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool spyLogged(Spy& spy, const std::string& line) {
    for (const auto& logged : spy.log())
        if (logged == line) return true;
    return false;
}

class BridgeFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(spy.ready()); }
    void TearDown() override { setBridgeTimeouts(0, 0); }

    void loadSpy(const std::string& settings) {
        spy.configure(settings + " askinentry=0");
        host.load(placedPluginPath(placement, "spy").c_str());
        ASSERT_TRUE(host.isLoaded());
        ASSERT_TRUE(host.isBridged());
    }
    // The idle ticks that tell the user, twice: the box comes once.
    int boxesAfterTwoTicks() {
        host.onIdleTick();
        host.onIdleTick();
        return crashBoxes(shown);
    }

    // The 32-bit bridge where the build has one of the other width: the
    // harder case, and the one users meet.
    const Placement placement = bridgedPlacements().back();
    Spy spy;
    ShownBoxes shown;
    PlacedOwner owner{placement};
    VstHost host{owner};
};

TEST_F(BridgeFaults, ABridgeKilledInTheMiddleOfABufferSwitchesThePluginOffAndTellsTheUserOnce) {
    loadSpy("processsleep=20000");
    ASSERT_EQ(bridgeProcesses().size(), 1u);
    Block block;
    const auto start = Clock::now();
    std::thread streaming([&] {
        VstEvents none{};
        host.processBlock(block.channels, block.channels, 512, &none);
    });
    ASSERT_TRUE(waitFor([&] { return spyLogged(spy, "processReplacing 512"); }, 10000));
    killProcess(bridgeProcesses().at(0));
    streaming.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));  // not the time limit: the end was seen at once
    EXPECT_TRUE(host.hasCrashed());
    EXPECT_FALSE(host.isLoaded());
    EXPECT_TRUE(block.untouched());  // the buffer passes through as it came
    EXPECT_EQ(boxesAfterTwoTicks(), 1);
    // Everything after it answers as with no plug-in, at once.
    EXPECT_EQ(host.getNumParams(), 0);
    VstEvents none{};
    host.processBlock(block.channels, block.channels, 512, &none);
    EXPECT_TRUE(block.untouched());
}

TEST_F(BridgeFaults, APluginThatHangsInProcessingIsGivenUpAfterTheTimeLimitAndItsBridgeEnded) {
    setBridgeTimeouts(300, 0);
    loadSpy("processsleep=60000");
    Block block;
    const auto start = Clock::now();
    VstEvents none{};
    host.processBlock(block.channels, block.channels, 512, &none);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(host.hasCrashed());
    EXPECT_TRUE(block.untouched());
    EXPECT_TRUE(waitFor([] { return bridgeProcesses().empty(); }, 5000));
    EXPECT_EQ(boxesAfterTwoTicks(), 1);
}

TEST_F(BridgeFaults, APluginThatFaultsInTheBridgeIsSwitchedOffAsInProcess) {
    host.load(placedPluginPath(placement, "faultblock").c_str());
    ASSERT_TRUE(host.isLoaded());
    ASSERT_TRUE(host.isBridged());
    VstEvents none{};
    for (int round = 0; round < 3; ++round) {  // it faults in its third block
        Block block;
        host.processBlock(block.channels, block.channels, 512, &none);
        EXPECT_EQ(block.untouched(), round == 2);
    }
    EXPECT_TRUE(host.hasCrashed());
    EXPECT_EQ(boxesAfterTwoTicks(), 1);
    host.unload();
    EXPECT_TRUE(waitFor([] { return bridgeProcesses().empty(); }, 5000));
}

TEST_F(BridgeFaults, UnloadingWhileABufferIsInFlightWaitsForItAndLeavesNoBridge) {
    loadSpy("processsleep=300");
    Block block;
    std::thread streaming([&] {
        VstEvents none{};
        host.processBlock(block.channels, block.channels, 512, &none);
    });
    ASSERT_TRUE(waitFor([&] { return spyLogged(spy, "processReplacing 512"); }, 10000));
    host.unload();
    streaming.join();
    EXPECT_FALSE(host.hasCrashed());
    EXPECT_EQ(crashBoxes(shown), 0);
    // The plug-in was closed after its buffer, not under it.
    const auto log = spy.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), vsthost_testing::request(effClose));
    EXPECT_TRUE(waitFor([] { return bridgeProcesses().empty(); }, 5000));
}

// A host that dies in any way takes its bridge with it. The host here is
// the catalogue tool probing a plug-in that hangs while it opens, in a
// bridge: killed while it waits, its bridge must end too.
TEST(BridgeLifetime, ABridgeEndsWithItsHost) {
#ifdef _WIN32
    const std::string program = testing_support::buildPath("tools/ambrelink-catalog.exe");
    std::string commandLine = "\"" + program + "\" probe \"" + testing_support::pluginPath("hangopen") + "\" --bridge";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION host = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &host));
    CloseHandle(host.hThread);
    const unsigned long hostId = host.dwProcessId;
#else
    const std::string program = testing_support::buildPath("tools/ambrelink-catalog");
    const std::string plugin = testing_support::pluginPath("hangopen");
    const pid_t hostId = fork();
    ASSERT_GE(hostId, 0);
    if (hostId == 0) {
        execl(program.c_str(), program.c_str(), "probe", plugin.c_str(), "--bridge", static_cast<char*>(nullptr));
        _exit(127);
    }
#endif
    std::vector<unsigned long> bridges;
    EXPECT_TRUE(waitFor([&] { return !(bridges = bridgeProcesses(static_cast<unsigned long>(hostId))).empty(); }, 20000));
#ifdef _WIN32
    TerminateProcess(host.hProcess, 9);
    WaitForSingleObject(host.hProcess, 5000);
    CloseHandle(host.hProcess);
#else
    kill(hostId, SIGKILL);
    waitpid(hostId, nullptr, 0);
#endif
    ASSERT_EQ(1u, bridges.size());
    // Orphaned, it has a new parent: look for it by its number.
    const unsigned long bridge = bridges.front();
    EXPECT_TRUE(waitFor([&] { return !processRuns(bridge); }, 5000));
    // One left behind holds this test's output open, and the runner would
    // wait for it.
    if (processRuns(bridge)) killProcess(bridge);
}

#ifdef _WIN32
// This process's open handles, from the system's list of every process's
// handles (GetProcessHandleCount answers 0 under Wine, whatever is open).
struct ExtendedHandleEntry {  // SYSTEM_HANDLE_TABLE_ENTRY_INFO_EX
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG handleAttributes;
    ULONG reserved;
};
constexpr ULONG systemExtendedHandleInformation = 64;

long openHandles() {
    using QueryProc = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<QueryProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<uint8_t> list(1 << 20);
    ULONG needed = 0;
    while (query(systemExtendedHandleInformation, list.data(), static_cast<ULONG>(list.size()), &needed) != 0) {
        if (list.size() >= (1u << 28)) return -1;
        list.resize(list.size() * 2);
    }
    ULONG_PTR count = 0;
    std::memcpy(&count, list.data(), sizeof count);
    const auto* entries = reinterpret_cast<const ExtendedHandleEntry*>(list.data() + 2 * sizeof(ULONG_PTR));
    long ours = 0;
    for (ULONG_PTR i = 0; i < count; ++i) ours += entries[i].processId == GetCurrentProcessId();
    return ours;
}

// The views of shared memory mapped into this process.
int mappedViews() {
    int count = 0;
    MEMORY_BASIC_INFORMATION region = {};
    for (auto* at = static_cast<uint8_t*>(nullptr); VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_MAPPED && region.BaseAddress == region.AllocationBase)
            ++count;
        uint8_t* next = static_cast<uint8_t*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return count;
}
#else
int openDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (readdir(folder)) ++count;
    closedir(folder);
    return count;
}

int bridgeMappings() {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, maps))
        if (std::strstr(line, "ambrelink-bridge")) ++count;
    std::fclose(maps);
    return count;
}
#endif

TEST(BridgeInstances, ManyMadeAndLetGoLeaveNoProcessHandleOrMapping) {
    constexpr int rounds = 1000;
#ifdef _WIN32
    // Under Wine each instance starts a Windows process of its own, about
    // 0.1 s (a bare process start there is 40 ms): as many rounds as fit in
    // a few seconds show the same.
    constexpr auto budget = std::chrono::seconds(4);
    constexpr int fewestRounds = 20;
#endif
    const Placement placement = bridgedPlacements().back();
    const std::string path = placedPluginPath(placement, "passthrough");
    PlacedOwner owner(placement);
    auto instance = [&](int round) {
        VstHost host(owner);
        host.load(path.c_str());
        EXPECT_TRUE(host.isBridged()) << "round " << round;
        EXPECT_TRUE(host.isLoaded()) << "round " << round;
    };
    // What the first instances leave for good (the job that ends bridges
    // with this process, the threads of the platform's pools) is the
    // baseline: a leak grows with every round after it.
    constexpr int warmUpRounds = 3;
    for (int round = 0; round < warmUpRounds; ++round) instance(round);
#ifdef _WIN32
    const long handlesBefore = openHandles();
    const int viewsBefore = mappedViews();
    ASSERT_GT(handlesBefore, 0);
    ASSERT_GT(viewsBefore, 0);
    const auto start = Clock::now();
#else
    const int descriptorsBefore = openDescriptors();
#endif
    int round = warmUpRounds;
    for (; round < rounds && !HasFailure(); ++round) {
        instance(round);
#ifdef _WIN32
        if (round + 1 >= fewestRounds && Clock::now() - start > budget) {
            ++round;
            break;
        }
#endif
    }
    ::testing::Test::RecordProperty("rounds", round);
    EXPECT_TRUE(bridgeProcesses().empty());
#ifdef _WIN32
    // A leak grows with every round (twenty at least); a few handles more
    // than the baseline are what the platform opens lazily, as the machine's
    // load has it, and no leak.
    EXPECT_LE(openHandles(), handlesBefore + 4) << "after " << round << " rounds";
    EXPECT_EQ(mappedViews(), viewsBefore) << "after " << round << " rounds";
#else
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(bridgeMappings(), 0);
#endif
}

}  // namespace
