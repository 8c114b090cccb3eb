// The idle timer: a program change asked for on the streaming thread waits
// for the next tick on the thread that made the host; hosts on different
// threads keep their timers apart, and a timer is killed by its own thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "catalog/library_state.h"
#include "test_paths.h"

#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;

namespace {

TEST(VstHostIdleTimer, APendingProgramChangeIsAppliedWhenTheThreadPumpsItsMessages) {
    Spy spy;
    TestOwner owner;
    VstHost host(owner);
    ASSERT_TRUE(loadSpy(spy, host, "askinentry=0"));
    spy.clearLog();
    owner.repaintCount = 0;

    std::thread streaming([&] { host.requestProgramChange(2); });
    streaming.join();
    Sleep(120);
    EXPECT_TRUE(spy.log().empty());  // nothing happens without the message pump

    pumpMessagesFor(200);
    EXPECT_EQ(spy.log(), std::vector<std::string>{request(effSetProgram, 2, 2)});
    EXPECT_EQ(owner.repaintCount, 1);
    EXPECT_EQ(host.getProgram(), 2);

    // Applied once only.
    spy.clearLog();
    pumpMessagesFor(150);
    EXPECT_TRUE(spy.log().empty());
}

TEST(VstHostIdleTimer, EachHostGetsItsOwnChangeAndADestroyedHostIsForgotten) {
    Spy spy;
    ASSERT_TRUE(spy.ready());
    spy.configure("askinentry=0");
    TestOwner firstOwner, secondOwner;
    auto first = std::make_unique<VstHost>(firstOwner);
    VstHost second(secondOwner);
    first->load(spy.path.c_str());
    second.load(spy.path.c_str());
    ASSERT_TRUE(first->isLoaded() && second.isLoaded());
    firstOwner.repaintCount = secondOwner.repaintCount = 0;

    first->requestProgramChange(1);
    first.reset();
    second.requestProgramChange(2);
    pumpMessagesFor(200);
    EXPECT_EQ(secondOwner.repaintCount, 1);
    EXPECT_EQ(firstOwner.repaintCount, 0);
    EXPECT_EQ(second.getProgram(), 2);
}

// A thread that makes, uses and destroys hosts when told to, as a host
// application's window threads do; it dispatches its messages only when a
// task asks it to.
class OwnerThread {
public:
    OwnerThread() : worker([this] { serve(); }) {}
    ~OwnerThread() {
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        changed.notify_all();
        worker.join();
    }

    // Runs the task on the thread and waits for it to finish.
    void run(std::function<void()> task) {
        std::unique_lock<std::mutex> guard(lock);
        pending = std::move(task);
        changed.notify_all();
        changed.wait(guard, [this] { return !pending; });
    }

private:
    void serve() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return quit || pending; });
            if (!pending) return;
            std::function<void()> task = pending;
            guard.unlock();
            task();
            guard.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    bool quit = false;
    std::thread worker;
};

// Timers without a window are counted per thread: hosts made on two threads
// may hold the same timer identifier. Each host's change is applied by its
// own thread's timer only, and destroying one host leaves the other's timer
// registered.
TEST(VstHostIdleTimer, HostsOnTwoThreadsKeepTheirTimersApart) {
    Spy spy;
    ASSERT_TRUE(spy.ready());
    spy.configure("askinentry=0");
    TestOwner spyOwner, otherOwner;
    std::unique_ptr<VstHost> spyHost, otherHost;
    OwnerThread spyThread, otherThread;
    spyThread.run([&] {
        spyHost = std::make_unique<VstHost>(spyOwner);
        spyHost->load(spy.path.c_str());
    });
    otherThread.run([&] {
        otherHost = std::make_unique<VstHost>(otherOwner);
        otherHost->load(testing_support::pluginPath("gain").c_str());
    });
    ASSERT_TRUE(spyHost->isLoaded() && otherHost->isLoaded());

    spyHost->requestProgramChange(2);
    otherThread.run([] { pumpMessagesFor(200); });
    EXPECT_EQ(0, spyHost->getProgram()) << "another thread's timer applied the change";
    spyThread.run([] { pumpMessagesFor(200); });
    EXPECT_EQ(2, spyHost->getProgram());

    otherThread.run([&] { otherHost.reset(); });
    spyHost->requestProgramChange(1);
    spyThread.run([] { pumpMessagesFor(200); });
    EXPECT_EQ(1, spyHost->getProgram()) << "destroying the other host forgot this one's timer";
    spyThread.run([&] { spyHost.reset(); });
}

// Only the thread that made a timer can kill it. A host destroyed on another
// thread leaves its timer to its own thread, which kills it at its next
// tick; until then the timer keeps the library loaded.
TEST(VstHostIdleTimer, AHostDestroyedOnAnotherThreadHasItsTimerKilledByItsOwnThread) {
    TestOwner owner;
    std::unique_ptr<VstHost> host;
    UINT_PTR timer = 0;
    OwnerThread owning;
    owning.run([&] {
        host = std::make_unique<VstHost>(owner);
        timer = host->idleTimer();
    });
    ASSERT_NE(0u, timer);
    const LONG before = InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0);
    host.reset();
    EXPECT_EQ(before + 1, InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0));

    owning.run([] { pumpMessagesFor(200); });
    EXPECT_EQ(before, InterlockedCompareExchange(&ambrelink::liveObjectCount, 0, 0));
    BOOL stillThere = TRUE;
    owning.run([&] { stillThere = KillTimer(nullptr, timer); });
    EXPECT_FALSE(stillThere) << "the timer was left running";
}

}  // namespace
