// How a stream's channels meet the plug-in's inputs and outputs.
//
// Channel c of the stream is the plug-in's input c and comes back from its
// output c, in the stream's order (the channel mask's order). A plug-in
// with fewer inputs than the stream has channels does not hear the rest; a
// plug-in with fewer outputs leaves the rest as they were: they pass
// through unchanged and in time. (So a stereo plug-in takes the front pair
// of a 5.1 stream, and a two-in, six-out one makes all six channels of it
// from the front pair.) The plug-in's inputs beyond the stream's channels
// are silent, and its outputs beyond them are dropped. An instrument's
// stream channels beyond its outputs are silent instead: it is the only
// source of the sound.
//
// A mono stream meets a plug-in with two inputs as the centre of a stereo
// pair: both inputs get it, and with two outputs it comes back as their
// mean.
#pragma once

#include <cstdint>

namespace ambrelink {

struct ChannelPlan {
    int32_t streamChannels = 2;
    int32_t inputs = 2;   // the plug-in's, as it reported them at load
    int32_t outputs = 2;
    // Work buffers handed to the plug-in: one for each stream channel, and
    // at least two (the mono stream's pair). The plug-in's channels beyond
    // them are the VST host's own, silent in and dropped out.
    int32_t givenChannels = 2;
    bool duplicateMono = false;  // a mono stream feeds inputs 0 and 1
    bool meanOfMono = false;     // and is the mean of outputs 0 and 1
    // Work buffers from here to givenChannels are silent inputs: the second
    // buffer of a mono stream whose plug-in has two inputs is not.
    int32_t firstSilentBuffer = 2;
    // Stream channels from here on are silenced after the plug-in ran (an
    // instrument's beyond its outputs); streamChannels when none are.
    int32_t firstSilencedChannel = 2;

    // What plug-in input `input` hears: the stream channel, or -1 for silence.
    int32_t inputSource(int32_t input) const {
        if (input < streamChannels) return input;
        return duplicateMono && input == 1 ? 0 : -1;
    }
    // What stream channel `channel` becomes.
    enum : int32_t { unchanged = -1, silenced = -2, meanOfFirstTwo = -3 };
    int32_t channelSource(int32_t channel) const {
        if (channel >= firstSilencedChannel) return silenced;
        if (channel == 0 && meanOfMono) return meanOfFirstTwo;
        return channel < outputs ? channel : unchanged;
    }
};

inline ChannelPlan planChannels(int32_t streamChannels, int32_t inputs, int32_t outputs, bool instrument) {
    ChannelPlan plan;
    plan.streamChannels = streamChannels;
    plan.inputs = inputs < 0 ? 0 : inputs;
    plan.outputs = outputs < 0 ? 0 : outputs;
    plan.givenChannels = streamChannels > 2 ? streamChannels : 2;
    plan.duplicateMono = streamChannels == 1 && plan.inputs >= 2;
    plan.meanOfMono = streamChannels == 1 && plan.outputs >= 2;
    plan.firstSilentBuffer = streamChannels + (plan.duplicateMono ? 1 : 0);
    plan.firstSilencedChannel = instrument && plan.outputs < streamChannels ? plan.outputs : streamChannels;
    return plan;
}

}  // namespace ambrelink
