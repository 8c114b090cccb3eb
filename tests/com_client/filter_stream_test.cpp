// The filter at work between a source and a sink (in the platform's filter
// graph on Windows): the bytes that come out for each layout, through the
// pass-through plug-in and through the spy (which doubles every sample, so
// the plug-in is seen to run), and the plug-in switched on and off as the
// graph runs and stops.
#include "client_graph.h"
#include "filter_client.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace com_client;

enum class Expect {
    Unchanged,
    OddValuesTowardZero,  // 16-bit mono: both channels halved, truncated and added
    Doubled,              // the spy's work; 16-bit results saturate
};

struct StreamCase {
    const char* name;
    const ClientEntry* entry;
    WORD formatTag;
    WORD channels;
    int frames;         // per buffer
    int trailingBytes;  // after the last whole frame, left as they are
    Expect expect;
};

const StreamCase streamCases[] = {
    {"float stereo through the pass-through", &passthroughEffect, WAVE_FORMAT_IEEE_FLOAT, 2, 1024, 0, Expect::Unchanged},
    {"float mono through the pass-through", &passthroughEffect, WAVE_FORMAT_IEEE_FLOAT, 1, 1024, 0, Expect::Unchanged},
    {"16-bit stereo through the pass-through", &passthroughEffect, WAVE_FORMAT_PCM, 2, 1024, 0, Expect::Unchanged},
    {"16-bit mono through the pass-through", &passthroughEffect, WAVE_FORMAT_PCM, 1, 1024, 0,
     Expect::OddValuesTowardZero},
    {"float stereo doubled with trailing bytes", &spyEffect, WAVE_FORMAT_IEEE_FLOAT, 2, 1000, 5, Expect::Doubled},
    {"float mono doubled", &spyEffect, WAVE_FORMAT_IEEE_FLOAT, 1, 512, 0, Expect::Doubled},
    {"16-bit stereo doubled and saturated", &spyEffect, WAVE_FORMAT_PCM, 2, 1024, 2, Expect::Doubled},
    {"float stereo buffer larger than the work buffers", &spyEffect, WAVE_FORMAT_IEEE_FLOAT, 2, 20000, 0,
     Expect::Doubled},
};

// Test names and failure messages show the case by its name.
void PrintTo(const StreamCase& test, std::ostream* out) { *out << test.name; }

const int buffersPerCase = 3;

int sampleBytes(const StreamCase& test) { return test.formatTag == WAVE_FORMAT_IEEE_FLOAT ? 4 : 2; }
int bufferBytes(const StreamCase& test) {
    return test.frames * test.channels * sampleBytes(test) + test.trailingBytes;
}

// A buffer of varied values: both signs, odd and even 16-bit values, floats
// with every mantissa bit in use, and the trailing bytes a marker.
std::vector<BYTE> inputBuffer(const StreamCase& test, int buffer) {
    std::vector<BYTE> bytes(static_cast<size_t>(bufferBytes(test)), 0xA5);
    const int samples = test.frames * test.channels;
    for (int i = 0; i < samples; ++i) {
        const int n = buffer * samples + i;
        if (test.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            const float value = static_cast<float>((n * 7919) % 20001 - 10000) / 10007.0f;
            std::memcpy(&bytes[static_cast<size_t>(i) * 4], &value, 4);
        } else {
            const int16_t value = static_cast<int16_t>((n * 61) % 65536 - 32768);
            std::memcpy(&bytes[static_cast<size_t>(i) * 2], &value, 2);
        }
    }
    return bytes;
}

std::vector<BYTE> expectedBuffer(const StreamCase& test, const std::vector<BYTE>& input) {
    std::vector<BYTE> bytes = input;
    const int samples = test.frames * test.channels;
    for (int i = 0; i < samples; ++i) {
        if (test.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
            float value;
            std::memcpy(&value, &bytes[static_cast<size_t>(i) * 4], 4);
            if (test.expect == Expect::Doubled) value *= 2.0f;
            std::memcpy(&bytes[static_cast<size_t>(i) * 4], &value, 4);
        } else {
            int16_t value;
            std::memcpy(&value, &bytes[static_cast<size_t>(i) * 2], 2);
            if (test.expect == Expect::OddValuesTowardZero) value = static_cast<int16_t>(value / 2 * 2);
            if (test.expect == Expect::Doubled) value = static_cast<int16_t>(std::clamp(value * 2, -32768, 32767));
            std::memcpy(&bytes[static_cast<size_t>(i) * 2], &value, 2);
        }
    }
    return bytes;
}

// The frame counts of the spy's processing calls, in order.
std::vector<int> processedFrames(const SpyLog& spy) {
    std::vector<int> frames;
    for (const std::string& line : spy.linesStartingWith("processReplacing "))
        frames.push_back(std::atoi(line.c_str() + std::strlen("processReplacing ")));
    return frames;
}

class ComClientStream : public ComClientFilter, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ComClientStream, RunsBetweenASourceAndASinkWithTheBytesAsPromised) {
    const StreamCase& test = GetParam();
    const bool spying = test.entry == &spyEffect;
    IBaseFilter* filter = createFilter(*test.entry);
    ASSERT_NE(nullptr, filter);
    {
        ClientGraph graph;
        const WORD bits = static_cast<WORD>(sampleBytes(test) * 8);
        ASSERT_EQ(S_OK, graph.build(filter, test_graph::audioType(test.formatTag, test.channels, 44100, bits),
                                    bufferBytes(test)));

        spy.clearLog();
        ASSERT_EQ(S_OK, graph.run());
        if (spying) {
            EXPECT_EQ(std::vector<std::string>{"request 12 0 1 null 0"}, spy.linesStartingWith("request 12"));
        }

        for (int buffer = 0; buffer < buffersPerCase; ++buffer) {
            SCOPED_TRACE(buffer);
            const std::vector<BYTE> input = inputBuffer(test, buffer);
            EXPECT_EQ(expectedBuffer(test, input), graph.push(input));
        }
        if (spying) {
            // Every buffer went through the plug-in in one call, however
            // long: the filter's work buffers follow the allocator's size.
            EXPECT_EQ(std::vector<int>(buffersPerCase, test.frames), processedFrames(spy));
        }

        spy.clearLog();
        EXPECT_EQ(S_OK, graph.stop());
        if (spying) {
            EXPECT_EQ(std::vector<std::string>{"request 12 0 0 null 0"}, spy.linesStartingWith("request 12"));
        }
        EXPECT_EQ(0u, graph.close());
    }
    EXPECT_EQ(0u, filter->Release());
}

INSTANTIATE_TEST_SUITE_P(Layouts, ComClientStream, ::testing::ValuesIn(streamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

}  // namespace
