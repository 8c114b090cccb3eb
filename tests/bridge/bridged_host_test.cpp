// A plug-in in a bridge process is driven exactly as one in the host's own
// process: each scenario runs twice, in process and bridged, and what the
// plug-in saw (the spy's log) and what the host got back must be the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bridge_fixture.h"
#include "test_paths.h"
#include "vsthost/vst_host.h"

using namespace bridge_testing;
using ambrelink::VstHost;
using vsthost_testing::Spy;

namespace {

// What a scenario leaves: the spy's log and whatever the scenario recorded.
struct Outcome {
    std::vector<std::string> log;
    std::vector<std::string> answers;
    int changedCount = 0;
};

using Scenario = std::function<void(VstHost&, std::vector<std::string>&)>;

Outcome run(Placement placement, const std::string& settings, const Scenario& scenario) {
    Spy spy;
    Outcome outcome;
    EXPECT_TRUE(spy.ready());
    if (!spy.ready()) return outcome;
    PlacedOwner owner(placement);
    {
        VstHost host(owner);
        spy.configure(settings);
        host.load(placedPluginPath(placement, "spy").c_str());
        EXPECT_TRUE(host.isLoaded());
        EXPECT_EQ(host.isBridged(), placement != Placement::inProcess);
        if (host.isLoaded()) scenario(host, outcome.answers);
        EXPECT_FALSE(host.hasCrashed());
    }
    outcome.log = spy.log();
    outcome.changedCount = owner.changedCount;
    return outcome;
}

// In process, then in each bridge the build has: the same every time.
void expectSameBothWays(const std::string& settings, const Scenario& scenario) {
    const Outcome here = run(Placement::inProcess, settings, scenario);
    ASSERT_FALSE(here.log.empty());
    for (Placement placement : bridgedPlacements()) {
        SCOPED_TRACE(::testing::PrintToString(placement));
        const Outcome bridged = run(placement, settings, scenario);
        EXPECT_EQ(bridged.log, here.log);
        EXPECT_EQ(bridged.answers, here.answers);
        EXPECT_EQ(bridged.changedCount, here.changedCount);
    }
}

std::string text(const char* buffer, size_t size) { return std::string(buffer, size); }

// A short stand-in for many bytes, so that a difference prints readably.
std::string fingerprint(const char* bytes, int32_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (int32_t i = 0; i < size; ++i) hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 1099511628211ull;
    return std::to_string(size) + " bytes, hash " + std::to_string(hash);
}

TEST(BridgedHost, LoadsAndClosesWithTheSameRequestsAsInProcessAndAnswersRequestsMadeBeforeTheRecordExists) {
    for (const char* settings : {"askinentry=1", "identify=0 programs=0", "programs=5 params=4 chunks=1",
                                 "longname=1 programs=2"}) {
        SCOPED_TRACE(settings);
        expectSameBothWays(settings, [](VstHost& host, std::vector<std::string>& answers) {
            char name[64];
            for (int32_t i = 0; i < host.getNumPrograms(); ++i) {
                host.getProgramName(i, name);
                answers.push_back(text(name, sizeof name));
            }
            answers.push_back(std::to_string(host.pluginUniqueId()) + " " + std::to_string(host.exchangesChunks()));
        });
    }
}

TEST(BridgedHost, ProgramsParametersAndTheirTextsCrossBothWays) {
    // Texts of every length the spy can write, also past the interface's
    // limits and without an end, into buffers that start out marked.
    for (const char* settings : {"", "longtexts=1", "paramnames=1", "paramnames=2", "nodisplay=1"}) {
        SCOPED_TRACE(settings);
        expectSameBothWays(std::string(settings) + " askinentry=0 params=3",
                           [](VstHost& host, std::vector<std::string>& answers) {
            host.setProgram(2);
            answers.push_back(std::to_string(host.getProgram()));
            host.setProgramName(2, std::string(70, 'x').c_str());
            host.setParameter(1, 0.25f);
            host.setParameter(3, 0.5f);  // out of range: not sent
            answers.push_back(std::to_string(host.getParameter(1)));
            for (int32_t i = 0; i < 3; ++i) {
                char buffer[256];
                std::memset(buffer, '#', sizeof buffer);
                host.getParamName(i, buffer);
                answers.push_back(text(buffer, sizeof buffer));
                std::memset(buffer, '#', sizeof buffer);
                host.getParamDisplay(i, buffer);
                answers.push_back(text(buffer, sizeof buffer));
                std::memset(buffer, '#', sizeof buffer);
                host.getParamLabel(i, buffer);
                answers.push_back(text(buffer, sizeof buffer));
            }
            host.setFormat(48000, 512);
            host.resume();
            host.suspend();
        });
    }
}

TEST(BridgedHost, ChunksOfAnySizeCrossWhole) {
    for (int size : {12, 0, 300000, 3 * 1024 * 1024 + 7}) {
        SCOPED_TRACE(size);
        expectSameBothWays("chunks=1 askinentry=0 chunksize=" + std::to_string(size),
                           [](VstHost& host, std::vector<std::string>& answers) {
            void* data = nullptr;
            const int32_t bytes = host.getChunk(false, &data);
            answers.push_back(std::to_string(bytes));
            answers.push_back(data ? fingerprint(static_cast<const char*>(data), bytes) : "null");
            std::string given(300000, 'q');
            host.setChunk(true, static_cast<int32_t>(given.size()), given.data());
        });
    }
    expectSameBothWays("chunks=1 askinentry=0 nullchunk=1", [](VstHost& host, std::vector<std::string>& answers) {
        void* data = reinterpret_cast<void*>(1);
        const int32_t bytes = host.getChunk(true, &data);
        answers.push_back(std::to_string(bytes) + (data ? " given" : " null"));
    });
}

// Preset and bank files: written from the plug-in and read back into it,
// by parameters and by chunks; the files' bytes are part of the answer.
TEST(BridgedHost, PresetAndBankFilesGoThroughThePluginAsInProcess) {
    for (const char* settings : {"params=3 programs=2", "chunks=1 chunksize=300000 programs=2 keepchunk=1"}) {
        SCOPED_TRACE(settings);
        expectSameBothWays(std::string(settings) + " askinentry=0", [](VstHost& host, std::vector<std::string>& answers) {
            host.setParameter(1, 0.75f);
            for (bool bank : {false, true}) {
                std::FILE* file = std::tmpfile();
                ASSERT_NE(nullptr, file);
                bank ? host.saveBank(file) : host.savePreset(file);
                const long size = std::ftell(file);
                std::rewind(file);
                std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
                if (size > 0) {
                    EXPECT_EQ(static_cast<size_t>(size), std::fread(bytes.data(), 1, bytes.size(), file));
                }
                answers.push_back(fingerprint(bytes.data(), static_cast<int32_t>(bytes.size())));
                std::rewind(file);
                bank ? host.loadBank(file) : host.loadPreset(file);
                std::fclose(file);
            }
        });
    }
}

TEST(BridgedHost, AHundredMegabyteChunkGoesThereAndBackUnchanged) {
    std::vector<char> given(100u << 20);
    for (size_t i = 0; i < given.size(); ++i) given[i] = static_cast<char>((i * 2654435761u) >> 13);
    const Outcome outcome =
        run(Placement::bridged, "chunks=1 askinentry=0 keepchunk=1", [&](VstHost& host, std::vector<std::string>& answers) {
            host.setChunk(false, static_cast<int32_t>(given.size()), given.data());
            void* data = nullptr;
            const int32_t bytes = host.getChunk(false, &data);
            answers.push_back(std::to_string(bytes));
            answers.push_back(data && bytes == int32_t(given.size()) && std::memcmp(data, given.data(), given.size()) == 0
                                  ? "same"
                                  : "different");
        });
    EXPECT_EQ(outcome.answers, (std::vector<std::string>{std::to_string(given.size()), "same"}));
}

// Blocks of every shape the host hands over, through replacing and
// accumulating plug-ins of one to eight channels: the samples that come
// back, bit for bit, and the requests the plug-in saw.
TEST(BridgedHost, ProcessesEveryBlockBitForBitAsInProcess) {
    struct Shape {
        const char* settings;
        int channels;
    };
    const Shape shapes[] = {{"replacing=1", 2},
                            {"replacing=0", 2},
                            {"replacing=0 inputs=1 outputs=1", 2},
                            {"replacing=1 inputs=6 outputs=6 everychannel=1", 6},
                            {"replacing=0 inputs=8 outputs=8 everychannel=1", 8},
                            {"replacing=1 inputs=2 outputs=6 everychannel=1", 6}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.settings);
        expectSameBothWays(std::string(shape.settings) + " askinentry=0",
                           [&](VstHost& host, std::vector<std::string>& answers) {
            for (int32_t frames : {64, 1024, 3001, 1024}) {
                std::vector<std::vector<float>> in(size_t(shape.channels), std::vector<float>(size_t(frames)));
                std::vector<std::vector<float>> out(size_t(shape.channels), std::vector<float>(size_t(frames), 7.0f));
                std::vector<float*> inputs, outputs;
                for (int c = 0; c < shape.channels; ++c) {
                    for (int32_t i = 0; i < frames; ++i) in[size_t(c)][size_t(i)] = 0.001f * float(i % 997) - 0.3f * float(c);
                    inputs.push_back(in[size_t(c)].data());
                    outputs.push_back(out[size_t(c)].data());
                }
                VstEvents none{};
                host.processBlock(inputs.data(), outputs.data(), frames, &none);
                for (int c = 0; c < shape.channels; ++c) {
                    answers.push_back(fingerprint(reinterpret_cast<const char*>(in[size_t(c)].data()),
                                                  frames * int32_t(sizeof(float))));
                    answers.push_back(fingerprint(reinterpret_cast<const char*>(out[size_t(c)].data()),
                                                  frames * int32_t(sizeof(float))));
                }
            }
        });
    }
}

TEST(BridgedHost, EventsAndParameterChangesOfTheStreamingThreadReachThePluginBeforeItsBlock) {
    expectSameBothWays("askinentry=0", [](VstHost& host, std::vector<std::string>& answers) {
        float left[256] = {}, right[256] = {};
        float* channels[2] = {left, right};
        VstMidiEvent notes[3] = {};
        for (int i = 0; i < 3; ++i) {
            notes[i].type = kVstMidiType;
            notes[i].byteSize = 24;
            notes[i].deltaFrames = 10 * i;
            notes[i].midiData[0] = char(0x90);
            notes[i].midiData[1] = char(60 + i);
        }
        struct {
            int32_t numEvents;
            intptr_t reserved;
            VstEvent* events[3];
        } list{3, 0, {reinterpret_cast<VstEvent*>(&notes[0]), reinterpret_cast<VstEvent*>(&notes[1]),
                      reinterpret_cast<VstEvent*>(&notes[2])}};
        for (int round = 0; round < 3; ++round) {
            host.processBlock(channels, channels, 256, reinterpret_cast<VstEvents*>(&list));
            const VstHost::ParameterChange changes[2] = {{0, 0.125f * float(round)}, {1, 0.75f}};
            host.setParameters(changes, 2);
            host.setParameter(0, 0.5f);
        }
        VstEvents none{};
        host.processBlock(channels, channels, 256, &none);
        answers.push_back(std::to_string(host.getParameter(0)));
    });
}

TEST(BridgedHost, APluginThatAsksItsHostFromInsideItsCallsGetsTheHostsAnswers) {
    // The time record from inside processing, after a format change.
    expectSameBothWays("askinentry=0 askinprocess=7", [](VstHost& host, std::vector<std::string>&) {
        host.setFormat(96000, 128);
        float left[128] = {}, right[128] = {};
        float* channels[2] = {left, right};
        VstEvents none{};
        host.processBlock(channels, channels, 128, &none);
    });
    // audioMasterAutomate from inside setParameter, and the fixed answers.
    for (int32_t opcode : {int32_t(audioMasterVersion), int32_t(audioMasterCurrentId), int32_t(audioMasterPinConnected), 15, 37, 40}) {
        SCOPED_TRACE(opcode);
        expectSameBothWays("askinentry=0 automateinset=1 askinprocess=" + std::to_string(opcode),
                           [](VstHost& host, std::vector<std::string>&) {
            host.setParameter(0, 0.5f);
            float left[64] = {}, right[64] = {};
            float* channels[2] = {left, right};
            VstEvents none{};
            host.processBlock(channels, channels, 64, &none);
        });
    }
}

}  // namespace
