// The idle timer: a program change asked for on the streaming thread waits
// for the next tick on the thread that made the host.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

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

}  // namespace
