// processBlock: where replacing and accumulating plug-ins leave their
// output, the block-size change, the event-list rule, and switching on and
// off.
#include <gtest/gtest.h>

#include <cstring>

#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;

namespace {

// Two input and two output channels of one block, with recognisable values.
struct Block {
    explicit Block(int32_t frames) : frames(frames), in(2, std::vector<float>(frames)), out(2, std::vector<float>(frames, 7.0f)) {
        for (int32_t i = 0; i < frames; ++i) {
            in[0][i] = 0.25f + 0.001f * static_cast<float>(i);
            in[1][i] = -0.5f + 0.001f * static_cast<float>(i);
        }
        original = in;
        inputs[0] = in[0].data();
        inputs[1] = in[1].data();
        outputs[0] = out[0].data();
        outputs[1] = out[1].data();
    }
    // The input as it was before processing (stored, so that no excess
    // precision of the x87 unit creeps into comparisons).
    float input(int c, int32_t i) const { return original[c][i]; }

    int32_t frames;
    std::vector<std::vector<float>> in, out, original;
    float* inputs[2];
    float* outputs[2];
};

class VstHostProcessing : public ::testing::Test {
protected:
    void load(const std::string& settings) {
        ASSERT_TRUE(loadSpy(spy, host, settings + " askinentry=0"));
        spy.clearLog();
    }

    Spy spy;
    TestOwner owner;
    VstHost host{owner};
    VstEvents noEvents{};
};

TEST_F(VstHostProcessing, AReplacingPluginWorksInPlaceInTheCallersInputBuffers) {
    load("replacing=1");
    Block block(1024);
    host.processBlock(block.inputs, block.outputs, 1024, &noEvents);
    EXPECT_EQ(spy.log(), std::vector<std::string>{"processReplacing 1024"});
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 1024; ++i) {
            ASSERT_EQ(block.in[c][i], 2.0f * block.input(c, i));
            ASSERT_EQ(block.out[c][i], 7.0f);  // outputs are not touched
        }
}

TEST_F(VstHostProcessing, AnAccumulatingPluginsOutputIsCopiedIntoTheCallersOutputs) {
    load("replacing=0");
    Block block(1024);
    for (int round = 0; round < 2; ++round) {  // the scratch buffers start from silence every time
        host.processBlock(block.inputs, block.outputs, 1024, &noEvents);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 1024; ++i) {
                ASSERT_EQ(block.out[c][i], 2.0f * block.input(c, i));
                ASSERT_EQ(block.in[c][i], block.input(c, i));
            }
    }
    EXPECT_EQ(spy.log(), (std::vector<std::string>{"process 1024", "process 1024"}));
}

TEST_F(VstHostProcessing, AMonoAccumulatingPluginLeavesSilenceOnTheSecondOutput) {
    load("replacing=0 inputs=1 outputs=1");
    Block block(1024);
    host.processBlock(block.inputs, block.outputs, 1024, &noEvents);
    for (int32_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(block.out[0][i], 2.0f * block.input(0, i));
        ASSERT_EQ(block.out[1][i], 0.0f);
    }
}

TEST_F(VstHostProcessing, ALongerBlockResetsThePluginBeforeItAndAShorterOneDoesNot) {
    load("replacing=0");
    host.setFormat(48000, 1024);
    spy.clearLog();
    // Longer than the plug-in was told: switched off, told the new size, the
    // scratch buffers made longer, the current program chosen again, on.
    Block longer(2048);
    host.processBlock(longer.inputs, longer.outputs, 2048, &noEvents);
    EXPECT_EQ(spy.log(), (std::vector<std::string>{
                             request(effMainsChanged, 0, 0),
                             request(effSetSampleRate, 0, 48000, false, 48000.0),
                             request(effSetBlockSize, 0, 2048),
                             request(effGetProgram),
                             request(effSetProgram, 0, 0),
                             request(effMainsChanged, 0, 1),
                             "process 2048",
                         }));
    EXPECT_EQ(host.currentBlockSize(), 2048);
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 2048; ++i) ASSERT_EQ(longer.out[c][i], 2.0f * longer.input(c, i));
    // Shorter ones, or the same again, are processed as they come: starting
    // the plug-in afresh would end the notes it plays.
    for (int32_t frames : {512, 1, 2048}) {
        spy.clearLog();
        Block block(frames);
        host.processBlock(block.inputs, block.outputs, frames, &noEvents);
        EXPECT_EQ(spy.log(), std::vector<std::string>{"process " + std::to_string(frames)});
        EXPECT_EQ(host.currentBlockSize(), 2048);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) ASSERT_EQ(block.out[c][i], 2.0f * block.input(c, i));
    }
}

TEST_F(VstHostProcessing, EventsGoToThePluginOnlyWhenThereAreAny) {
    load("replacing=1");
    Block block(1024);
    host.processBlock(block.inputs, block.outputs, 1024, &noEvents);
    EXPECT_EQ(spy.log(), std::vector<std::string>{"processReplacing 1024"});

    spy.clearLog();
    VstMidiEvent noteOn{kVstMidiType, 24, 10, 0, 0, 0, {char(0x90), 60, 100, 0}, 0, 0, 0, 0};
    VstEvents oneEvent{};
    oneEvent.numEvents = 1;
    oneEvent.events[0] = reinterpret_cast<VstEvent*>(&noteOn);
    host.processBlock(block.inputs, block.outputs, 1024, &oneEvent);
    EXPECT_EQ(spy.log(), (std::vector<std::string>{request(effProcessEvents, 0, 0, true), "events 1",
                                                   "processReplacing 1024"}));
}

TEST_F(VstHostProcessing, SetFormatTellsThePluginAndTheTimeRecord) {
    load("replacing=1");
    host.setFormat(96000, 256);
    EXPECT_EQ(spy.log(), (std::vector<std::string>{
                             request(effMainsChanged, 0, 0),
                             request(effSetSampleRate, 0, 96000, false, 96000.0),
                             request(effSetBlockSize, 0, 256),
                             request(effGetProgram),
                             request(effSetProgram, 0, 0),
                             request(effMainsChanged, 0, 1),
                         }));
    EXPECT_EQ(host.timeRecord()->sampleRate, 96000.0);
    EXPECT_EQ(host.currentBlockSize(), 256);
}

TEST_F(VstHostProcessing, ResumeAndSuspendSwitchThePluginOnAndOff) {
    load("");
    host.resume();
    host.suspend();
    EXPECT_EQ(spy.log(), (std::vector<std::string>{request(effMainsChanged, 0, 1), request(effMainsChanged, 0, 0)}));
    host.unload();
    spy.clearLog();
    host.resume();
    host.suspend();
    host.setFormat(48000, 128);
    EXPECT_TRUE(spy.log().empty());
}

TEST_F(VstHostProcessing, AnEmptyBlockIsIgnored) {
    load("replacing=1");
    Block block(16);
    host.processBlock(block.inputs, block.outputs, 0, &noEvents);
    EXPECT_TRUE(spy.log().empty());
    EXPECT_EQ(host.currentBlockSize(), 1024);
}

}  // namespace
