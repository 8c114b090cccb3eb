// The host callback's answers: before the plug-in's record exists (from
// inside the entry function), without a host link, and with one.
#include <gtest/gtest.h>

#include "vst_test_support.h"
#include "vsthost/host_callback.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::hostCallback;
using ambrelink::VstHost;

namespace {

// Loads the spy directly, without the "askinentry=0" the other tests pass, so its entry function
// questions the host while load is still waiting for the record.
TEST(VstHostCallback, AnswersRequestsMadeFromInsideTheEntryFunction) {
    Spy spy;
    ASSERT_TRUE(spy.ready());
    TestOwner owner;
    VstHost host(owner);
    host.load(spy.path.c_str());
    ASSERT_TRUE(host.isLoaded());
    // Each line reads opcode, index, value and then the answer. Opcode 4 asks about a pin, where 0
    // means connected: pins 0 and 1 give 0, pin 2 gives 1.
    EXPECT_EQ(spy.linesStartingWith("answer"), (std::vector<std::string>{
                                                   "answer 1 0 0 before-record = 2",
                                                   "answer 2 0 0 before-record = 1413829460",  // "TEST"
                                                   "answer 0 0 0 before-record = 0",
                                                   "answer 3 0 0 before-record = 0",
                                                   "answer 6 0 0 before-record = 0",
                                                   "answer 7 0 0 before-record = 0",
                                                   "answer 5 0 0 before-record = 0",
                                                   "answer 8 0 0 before-record = 0",
                                                   "answer 4 0 1 before-record = 0",
                                                   "answer 4 1 1 before-record = 0",
                                                   "answer 4 2 1 before-record = 1",
                                               }));
    // Opcode 0, the automate request, was among the questions, but with no record yet there is no
    // way from it to an owner.
    EXPECT_EQ(owner.changedCount, 0);
}

// Zero-initialising leaves every field but the magic empty, so this record looks genuine yet leads
// to no host. It must be answered just like a null pointer.
TEST(VstHostCallback, ARecordWithoutAHostLinkGetsTheFixedAnswersOnly) {
    AEffect unlinked{};
    unlinked.magic = kEffectMagic;
    // The cast gives both list elements the type AEffect*; a bare nullptr would stop the list's
    // type from being deduced.
    for (AEffect* effect : {static_cast<AEffect*>(nullptr), &unlinked}) {
        EXPECT_EQ(hostCallback(effect, audioMasterVersion, 0, 0, nullptr, 0.0f), 2);
        EXPECT_EQ(hostCallback(effect, audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0x54455354);
        EXPECT_EQ(hostCallback(effect, audioMasterAutomate, 3, 0, nullptr, 0.5f), 0);
        EXPECT_EQ(hostCallback(effect, audioMasterIdle, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(hostCallback(effect, audioMasterGetTime, 0, 0xffff, nullptr, 0.0f), 0);
        EXPECT_EQ(hostCallback(effect, audioMasterPinConnected, 1, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(hostCallback(effect, audioMasterPinConnected, 2, 0, nullptr, 0.0f), 1);
    }
}

// Members are destroyed in reverse order, so the host goes first, while the owner it refers to and
// the spy it has loaded still exist.
class VstHostCallbackLinked : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadSpy(spy, host, "askinentry=0"));
        owner.changedCount = owner.repaintCount = 0;  // load re-selects its program
    }
    Spy spy;
    TestOwner owner;
    VstHost host{owner};
};

// The index plays no part: 1 and 57 each add one to the count. The empty request log shows that
// the callback doesn't call back into the plug-in that is asking.
TEST_F(VstHostCallbackLinked, AutomateMarksTheOwnersStateChangedAndNothingElse) {
    spy.clearLog();
    EXPECT_EQ(spy.askHost(audioMasterAutomate, 1, 0), 0);
    EXPECT_EQ(spy.askHost(audioMasterAutomate, 57, 0), 0);
    EXPECT_EQ(owner.changedCount, 2);
    EXPECT_EQ(owner.repaintCount, 0);
    EXPECT_TRUE(spy.linesStartingWith("request").empty());
}

// The answer is an address passed as an integer. The value, a mask of wanted fields, makes no
// difference: 0xffff and 0 give the same record.
TEST_F(VstHostCallbackLinked, GetTimeGivesTheHostsOneTimeRecord) {
    intptr_t first = spy.askHost(audioMasterGetTime, 0, 0xffff);
    EXPECT_EQ(first, reinterpret_cast<intptr_t>(host.timeRecord()));
    EXPECT_EQ(spy.askHost(audioMasterGetTime, 0, 0), first);
    const VstTimeInfo* time = reinterpret_cast<const VstTimeInfo*>(first);
    EXPECT_EQ(time->samplePos, 0.0);
    EXPECT_EQ(time->sampleRate, 44100.0);
    EXPECT_EQ(time->tempo, 120.0);
    EXPECT_EQ(time->timeSigNumerator, 4);
    EXPECT_EQ(time->timeSigDenominator, 4);
    EXPECT_EQ(time->ppqPos, 0.0);
    // No optional field is flagged as valid, although tempo and time signature are filled in.
    EXPECT_EQ(time->flags, 0);
    // A plug-in may keep the pointer, so a new format must update the record in place: the old
    // pointer now reads 48000.
    host.setFormat(48000, 512);
    EXPECT_EQ(time->sampleRate, 48000.0);
    EXPECT_EQ(spy.askHost(audioMasterGetTime, 0, 0), first);
}

TEST_F(VstHostCallbackLinked, TheOtherRequestsGetTheirTabledAnswers) {
    EXPECT_EQ(spy.askHost(audioMasterVersion), 2);
    EXPECT_EQ(spy.askHost(audioMasterCurrentId), 0x54455354);
    EXPECT_EQ(spy.askHost(audioMasterIdle), 0);  // no editor is open, so nothing is idled
    EXPECT_EQ(spy.askHost(audioMasterWantMidi, 0, 1), 0);
    // Value 0 asks about inputs and 1 about outputs; both sides have two connected pins.
    for (int32_t side : {0, 1}) {
        EXPECT_EQ(spy.askHost(audioMasterPinConnected, 0, side), 0);
        EXPECT_EQ(spy.askHost(audioMasterPinConnected, 1, side), 0);
        EXPECT_EQ(spy.askHost(audioMasterPinConnected, 2, side), 1);
        EXPECT_EQ(spy.askHost(audioMasterPinConnected, 7, side), 1);
    }
    // Opcodes without an answer of their own, even 1000 and -1, get 0.
    for (int32_t opcode : {5, 8, 9, 10, 23, 42, 1000, -1}) EXPECT_EQ(spy.askHost(opcode), 0) << opcode;
    EXPECT_EQ(owner.changedCount, 0);
    EXPECT_EQ(owner.repaintCount, 0);
}

}  // namespace
