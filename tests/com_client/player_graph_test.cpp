// The filter as a media player meets it: the types a decoder delivers
// (WAVEFORMATEXTENSIBLE of 40 bytes, stereo float as extensible, 5.1 and
// 7.1 in 24- and 32-bit PCM, 24 bits in 32, float and double at 48 to
// 192 kHz), connected between a source and a sink, the whole format kept
// on every pin, buffers of any length, a type that changes in the middle of
// the stream, and types whose fields contradict each other.
#include "client_graph.h"
#include "filter_client.h"

#include <uuids.h>
#include <mmreg.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace com_client;

struct PlayerType {
    const char* name;
    WORD subtypeTag;
    WORD channels;
    WORD bits;
    WORD validBits;
    DWORD mask;
    DWORD rate;
};

const PlayerType playerTypes[] = {
    {"float stereo", WAVE_FORMAT_IEEE_FLOAT, 2, 32, 32, 0x3, 48000},
    {"24-bit 5.1", WAVE_FORMAT_PCM, 6, 24, 24, 0x3F, 48000},
    {"32-bit 7.1", WAVE_FORMAT_PCM, 8, 32, 32, 0x63F, 96000},
    {"24 bits in 32, 7.1", WAVE_FORMAT_PCM, 8, 32, 24, 0x63F, 192000},
    {"float 7.1", WAVE_FORMAT_IEEE_FLOAT, 8, 32, 32, 0x63F, 192000},
    {"double 5.1", WAVE_FORMAT_IEEE_FLOAT, 6, 64, 64, 0x60F, 48000},
};

CMediaType typeOf(const PlayerType& test) {
    return test_graph::extensibleAudioType(test.subtypeTag, test.channels, test.rate, test.bits, test.validBits,
                                           test.mask);
}

std::vector<BYTE> randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(count);
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(random());
    return bytes;
}

// Random samples of the type; for the 24-in-32 container, with the low
// byte clear as the format promises.
std::vector<BYTE> samplesOf(const PlayerType& test, size_t frames, unsigned seed) {
    std::vector<BYTE> bytes = randomBytes(frames * test.channels * test.bits / 8, seed);
    if (test.bits == 32 && test.validBits == 24)
        for (size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 0;
    return bytes;
}

// The format block the pin is connected with, byte for byte.
std::vector<BYTE> connectedFormat(IPin* pin) {
    AM_MEDIA_TYPE type = {};
    if (pin->ConnectionMediaType(&type) != S_OK) return {};
    std::vector<BYTE> block(type.pbFormat, type.pbFormat + type.cbFormat);
    FreeMediaType(type);
    return block;
}

std::vector<BYTE> formatOf(const CMediaType& type) {
    return std::vector<BYTE>(type.Format(), type.Format() + type.FormatLength());
}

// Every pin of the chain carries the whole 40-byte format, and buffers of
// 1, 7, 13 and 4097 frames, and one that ends in part of a frame, come back
// through the pass-through bit for bit.
TEST_F(ComClientFilter, PlayerTypesKeepTheirWholeFormatAndAnyBufferLengthComesBackBitForBit) {
    IBaseFilter* filter = createFilter(passthroughEffect);
    ASSERT_NE(nullptr, filter);
    IPin* input = findPin(filter, OLESTR("Input"));
    IPin* output = findPin(filter, OLESTR("Output"));
    ASSERT_TRUE(input && output);
    for (const PlayerType& test : playerTypes) {
        SCOPED_TRACE(test.name);
        const CMediaType type = typeOf(test);
        const size_t frameBytes = size_t(test.channels) * test.bits / 8;
        ClientGraph graph;
        ASSERT_EQ(S_OK, graph.build(filter, type, static_cast<LONG>(4097 * frameBytes)));
        for (IPin* pin : {input, output, graph.sinkFilter()->inputPin()}) {
            const std::vector<BYTE> block = connectedFormat(pin);
            ASSERT_EQ(40u, block.size());
            EXPECT_EQ(formatOf(type), block);
        }
        ASSERT_EQ(S_OK, graph.run());
        for (size_t frames : {size_t(1), size_t(7), size_t(13), size_t(4097)}) {
            SCOPED_TRACE(std::to_string(frames) + " frames");
            const std::vector<BYTE> bytes = samplesOf(test, frames, unsigned(frames * 131 + test.channels));
            EXPECT_EQ(bytes, graph.push(bytes));
        }
        // Thirteen frames and part of the next: the part is left as it came.
        std::vector<BYTE> ragged = samplesOf(test, 14, 5);
        ragged.resize(13 * frameBytes + frameBytes / 2 + 1);
        EXPECT_EQ(ragged, graph.push(ragged));
        EXPECT_EQ(S_OK, graph.stop());
        EXPECT_EQ(0u, graph.close());
    }
    input->Release();
    output->Release();
    EXPECT_EQ(0u, filter->Release());
}

// Samples of the type whose doubled values the plug-in's single-precision
// path gives back exactly: integers of at most 23 significant bits, and
// floats (or doubles that are floats) below 0.5.
std::vector<BYTE> doublableSamples(const PlayerType& test, size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    const size_t count = frames * test.channels;
    std::vector<BYTE> bytes(count * test.bits / 8);
    for (size_t i = 0; i < count; ++i) {
        const int32_t integer = static_cast<int32_t>(random() % (1u << 22)) - (1 << 21);
        const float real = static_cast<float>(integer) / float(1 << 23);
        BYTE* at = &bytes[i * test.bits / 8];
        if (test.subtypeTag == WAVE_FORMAT_IEEE_FLOAT && test.bits == 32) {
            std::memcpy(at, &real, 4);
        } else if (test.subtypeTag == WAVE_FORMAT_IEEE_FLOAT) {
            const double wide = real;
            std::memcpy(at, &wide, 8);
        } else {
            // 24 bits packed, or the top 24 of 32 (the low byte clear).
            const uint32_t value = static_cast<uint32_t>(integer) << (test.bits == 32 ? 8 : 0);
            std::memcpy(at, &value, test.bits / 8);
        }
    }
    return bytes;
}

// The same samples, each doubled.
std::vector<BYTE> doubled(const PlayerType& test, std::vector<BYTE> bytes) {
    const size_t size = test.bits / 8;
    for (size_t at = 0; at < bytes.size(); at += size) {
        if (test.subtypeTag == WAVE_FORMAT_IEEE_FLOAT && size == 4) {
            float value;
            std::memcpy(&value, &bytes[at], 4);
            value *= 2;
            std::memcpy(&bytes[at], &value, 4);
        } else if (test.subtypeTag == WAVE_FORMAT_IEEE_FLOAT) {
            double value;
            std::memcpy(&value, &bytes[at], 8);
            value *= 2;
            std::memcpy(&bytes[at], &value, 8);
        } else {
            uint32_t value = 0;
            std::memcpy(&value, &bytes[at], size);
            value <<= 1;
            std::memcpy(&bytes[at], &value, size);
        }
    }
    return bytes;
}

// A decoder that meets a new stream changes the type in the middle of the
// run: a sample announces it, the filter reads that sample and the ones
// after it in the new layout (an eight-channel plug-in that doubles every
// channel shows each sample in its place), the sample carries the type
// downstream, and both pins are then connected with it.
TEST_F(ComClientFilter, ATypeChangedInTheMiddleOfTheStreamIsTakenWhole) {
    spy.reset("inputs=8 outputs=8 everychannel=1");
    IBaseFilter* filter = createFilter(spyEffect);
    ASSERT_NE(nullptr, filter);
    IPin* input = findPin(filter, OLESTR("Input"));
    IPin* output = findPin(filter, OLESTR("Output"));
    ASSERT_TRUE(input && output);
    ClientGraph graph;
    ASSERT_EQ(S_OK, graph.build(filter, typeOf(playerTypes[0]), 65536));
    ASSERT_EQ(S_OK, graph.run());
    const std::vector<BYTE> first = doublableSamples(playerTypes[0], 100, 1);
    EXPECT_EQ(doubled(playerTypes[0], first), graph.push(first));
    for (const PlayerType& next : {playerTypes[3], playerTypes[1], playerTypes[5], playerTypes[2], playerTypes[0]}) {
        SCOPED_TRACE(next.name);
        const CMediaType type = typeOf(next);
        const std::vector<BYTE> bytes = doublableSamples(next, 1001, next.channels);
        test_graph::TestSink* sink = graph.sinkFilter();
        sink->clearRecords();
        const auto delivery =
            graph.sourceFilter()->deliver(bytes.data(), static_cast<LONG>(bytes.size()), {}, &type);
        ASSERT_EQ(S_OK, delivery.result);
        ASSERT_EQ(1u, sink->received().size());
        EXPECT_TRUE(sink->received()[0].typeChanged);
        EXPECT_EQ(doubled(next, bytes), sink->allBytes());
        for (IPin* pin : {input, output}) EXPECT_EQ(formatOf(type), connectedFormat(pin));
        // Later samples are read in it.
        EXPECT_EQ(doubled(next, bytes), graph.push(bytes));
    }
    EXPECT_EQ(S_OK, graph.stop());
    EXPECT_EQ(0u, graph.close());
    input->Release();
    output->Release();
    EXPECT_EQ(0u, filter->Release());
}

// Types whose fields disagree with each other. The layout is the one the
// channels and the bits give: a block alignment or a mask that says
// otherwise, or extra bytes the block does not hold, change nothing of it;
// valid bits beyond the container are refused.
struct HostileType {
    const char* name;
    bool accepted;
    void (*spoil)(BYTE* block);
};

const HostileType hostileTypes[] = {
    {"extra bytes beyond the format block", true, [](BYTE* block) { block[16] = 200; }},
    {"a block alignment of one sample", true, [](BYTE* block) { block[12] = 4; }},
    {"a block alignment of none", true, [](BYTE* block) { block[12] = 0; }},
    {"a mask of two speakers", true, [](BYTE* block) { std::memset(block + 20, 0, 4), block[20] = 0x3; }},
    {"valid bits beyond the container", false, [](BYTE* block) { block[18] = 40; }},
    {"no channels", false, [](BYTE* block) { block[2] = 0; }},
    {"nine channels", false, [](BYTE* block) { block[2] = 9; }},
};

TEST_F(ComClientFilter, TypesThatContradictThemselvesAreReadByTheirChannelsAndBitsOrRefused) {
    IBaseFilter* filter = createFilter(passthroughEffect);
    ASSERT_NE(nullptr, filter);
    const PlayerType& base = playerTypes[2];  // 32-bit 7.1
    for (const HostileType& test : hostileTypes) {
        SCOPED_TRACE(test.name);
        CMediaType type = typeOf(base);
        test.spoil(type.Format());
        ClientGraph graph;
        if (!test.accepted) {
            EXPECT_TRUE(FAILED(graph.build(filter, type, 65536)));
            EXPECT_EQ(0u, graph.close());
            continue;
        }
        ASSERT_EQ(S_OK, graph.build(filter, type, 65536));
        EXPECT_EQ(formatOf(type), connectedFormat(graph.sinkFilter()->inputPin()));
        ASSERT_EQ(S_OK, graph.run());
        const std::vector<BYTE> bytes = samplesOf(base, 13, 9);
        EXPECT_EQ(bytes, graph.push(bytes));
        EXPECT_EQ(S_OK, graph.stop());
        EXPECT_EQ(0u, graph.close());
    }
    EXPECT_EQ(0u, filter->Release());
}

}  // namespace
