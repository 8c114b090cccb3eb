// Third-party Linux VST 2 plug-ins installed on this machine (Debian's
// dpf-plugins-vst and zynaddsubfx-vst put theirs in /usr/lib/vst): each one
// loads, reports its parameters and programs, processes a test signal at two
// block sizes with finite output, gives back its state, and unloads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <compat_testing.h>

#include "vst_test_support.h"
#include "vsthost/vst_host.h"

using namespace vsthost_testing;
using ambrelink::VstHost;

// The ZynAddSubFX plug-ins' own leaks are expected: see leak_suppressions.cpp.

namespace {

const char* const pluginFolders[] = {"/usr/lib/vst"};

std::vector<std::string> installedPlugins() {
    std::vector<std::string> found;
    for (const char* folder : pluginFolders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".so") found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A sine on the left, a slower one on the right, with a note for instruments.
void fillTestSignal(std::vector<float>& left, std::vector<float>& right, int64_t start) {
    for (size_t i = 0; i < left.size(); ++i) {
        double t = static_cast<double>(start + static_cast<int64_t>(i)) / 44100.0;
        left[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * t));
        right[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 110.0 * t));
    }
}

bool allFinite(const std::vector<float>& samples) {
    for (float s : samples)
        if (!std::isfinite(s)) return false;
    return true;
}

std::string text(VstHost& host, void (VstHost::*get)(int32_t, char*), int32_t index) {
    char buffer[256] = {};
    (host.*get)(index, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

class VstHostRealPlugins : public ::testing::TestWithParam<std::string> {};

TEST_P(VstHostRealPlugins, LoadsProcessesKeepsItsStateAndUnloads) {
    auto started = std::chrono::steady_clock::now();
    compat::clearRecordedWindows();
    // Our own reference keeps the library mapped until the process ends, so
    // that a report about memory it leaked can name it.
    ASSERT_NE(LoadLibraryA(GetParam().c_str()), nullptr);
    TestOwner owner(GetParam().c_str());
    VstHost host(owner);
    host.load(GetParam().c_str());
    EXPECT_TRUE(compat::messageBoxes().empty());
    EXPECT_TRUE(compat::dialogs().empty());
    ASSERT_TRUE(host.isLoaded());

    const int32_t params = host.getNumParams();
    const int32_t programs = host.getNumPrograms();
    std::string names;
    for (int32_t i = 0; i < params; ++i) {
        std::string name = text(host, &VstHost::getParamName, i);
        if (i < 4) names += " " + name + "=" + text(host, &VstHost::getParamDisplay, i) + text(host, &VstHost::getParamLabel, i);
    }
    std::string programNames;
    for (int32_t i = 0; i < programs && i < 3; ++i) {
        char name[64];
        host.getProgramName(i, name);
        programNames += std::string(" \"") + name + "\"";
    }
    std::printf("[plug-in] %s: %d parameters%s%s; %d programs%s; %s\n", GetParam().c_str(), params, names.c_str(),
                params > 4 ? " ..." : "", programs, programNames.c_str(),
                host.exchangesChunks() ? "state as chunks" : "state as parameters");

    // Two block sizes, a few blocks each, with a note for instruments.
    host.resume();
    int64_t position = 0;
    for (int32_t frames : {512, 256}) {
        std::vector<float> inLeft(frames), inRight(frames), outLeft(frames), outRight(frames);
        for (int block = 0; block < 4; ++block) {
            fillTestSignal(inLeft, inRight, position);
            std::fill(outLeft.begin(), outLeft.end(), 0.0f);
            std::fill(outRight.begin(), outRight.end(), 0.0f);
            float* inputs[2] = {inLeft.data(), inRight.data()};
            float* outputs[2] = {outLeft.data(), outRight.data()};
            VstMidiEvent note{kVstMidiType, 24, 0, 0, 0, 0, {char(block == 0 ? 0x90 : 0x80), 60, 100, 0}, 0, 0, 0, 0};
            VstEvents events{};
            events.numEvents = (block == 0 || block == 3) ? 1 : 0;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            host.processBlock(inputs, outputs, frames, &events);
            EXPECT_GE(host.currentBlockSize(), frames) << "the plug-in was told of blocks at least this long";
            ASSERT_TRUE(allFinite(inLeft) && allFinite(inRight) && allFinite(outLeft) && allFinite(outRight))
                << "block " << block << " of " << frames;
            position += frames;
        }
    }
    host.suspend();

    if (host.exchangesChunks()) {
        void* data = nullptr;
        int32_t size = host.getChunk(false, &data);
        ASSERT_GT(size, 0);
        ASSERT_NE(data, nullptr);
        std::vector<char> saved(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        host.setChunk(false, size, saved.data());
        data = nullptr;
        EXPECT_GT(host.getChunk(false, &data), 0);
    } else {
        std::vector<float> values(static_cast<size_t>(params));
        for (int32_t i = 0; i < params; ++i) values[i] = host.getParameter(i);
        for (int32_t i = 0; i < params; ++i) host.setParameter(i, values[i]);
        for (int32_t i = 0; i < params; ++i) EXPECT_NEAR(host.getParameter(i), values[i], 1e-3) << "parameter " << i;
    }

    host.unload();
    EXPECT_FALSE(host.isLoaded());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("[plug-in] %s: processed 8 blocks and unloaded in %lld ms\n", GetParam().c_str(),
                static_cast<long long>(took.count()));
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VstHostRealPlugins);
INSTANTIATE_TEST_SUITE_P(Installed, VstHostRealPlugins, ::testing::ValuesIn(installedPlugins()),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(VstHostRealPluginsFound, SomeAreInstalled) {
    if (installedPlugins().empty()) GTEST_SKIP() << "no VST 2 plug-ins in /usr/lib/vst";
    SUCCEED() << installedPlugins().size() << " plug-ins";
}

}  // namespace
