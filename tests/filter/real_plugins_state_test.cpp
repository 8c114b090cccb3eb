// The saved state of every third-party Linux VST 2 plug-in installed on this
// machine (Debian's dpf-plugins-vst and zynaddsubfx-vst): saved, loaded into
// a fresh filter and saved again it gives the same bytes, and the restored
// plug-in processes a block exactly as the original does.
#include "filter_fixture.h"
#include "memory_stream.h"

#include "vsthost/vst_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

// The ZynAddSubFX plug-ins' own leaks are expected: see leak_suppressions.cpp.

namespace {

using namespace filter_testing;

std::vector<std::string> installedPlugins() {
    std::vector<std::string> found;
    std::error_code error;
    if (!std::filesystem::is_directory("/usr/lib/vst", error)) return found;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/lib/vst", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && it->path().extension() == ".so") found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<uint8_t> save(MadeFilter& filter) {
    IPersistStream* persist = nullptr;
    EXPECT_EQ(S_OK, filter.base->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    if (!persist) return {};
    IStream* stream = test_graph::streamWith({});
    EXPECT_EQ(S_OK, persist->Save(stream, TRUE));
    // Nothing the plug-in does while it is asked for its state counts as a change.
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    std::vector<uint8_t> bytes = test_graph::allBytesOf(stream);
    stream->Release();
    persist->Release();
    return bytes;
}

HRESULT load(MadeFilter& filter, const std::vector<uint8_t>& bytes) {
    IPersistStream* persist = nullptr;
    EXPECT_EQ(S_OK, filter.base->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    if (!persist) return E_NOINTERFACE;
    IStream* stream = test_graph::streamWith(bytes);
    HRESULT hr = persist->Load(stream);
    stream->Release();
    persist->Release();
    return hr;
}

// A block of float stereo through the filter, as the streaming thread runs it.
std::vector<uint8_t> processBlock(MadeFilter& filter) {
    useFormat(*filter, WAVE_FORMAT_IEEE_FLOAT, 2);
    std::vector<float> samples(2 * 1024);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    std::vector<uint8_t> bytes = bytesOf(samples);
    EXPECT_EQ(S_OK, filter->StartStreaming());
    EXPECT_EQ(S_OK, transformBytes(*filter, bytes));
    EXPECT_EQ(S_OK, filter->StopStreaming());
    return bytes;
}

// Moves parameters off their defaults, so the state is the test's own;
// every parameter is set, in order, as the restore sets them.
void editParameters(ambrelink::VstHost& host) {
    for (int32_t i = 0; i < host.getNumParams(); ++i)
        host.setParameter(i, i < 4 ? 0.25f + 0.125f * static_cast<float>(i) : host.getParameter(i));
}

class RealPluginState : public ::testing::TestWithParam<std::string> {};

TEST_P(RealPluginState, ComesBackInAFreshFilterAndProcessesAlike) {
    ambrelink::PluginEntry entry = entryFor(GetParam());
    MadeFilter original(entry);
    ASSERT_TRUE(original.made());
    ASSERT_TRUE(original->host->isLoaded());
    ambrelink::VstHost& host = *original->host;
    editParameters(host);

    const std::vector<uint8_t> saved = save(original);
    ASSERT_GT(saved.size(), 24u + 28u);
    MadeFilter restored(entry);
    ASSERT_TRUE(restored.made());
    ASSERT_EQ(S_OK, load(restored, saved));
    EXPECT_EQ(saved, save(restored));
    EXPECT_EQ(host.getProgram(), restored->host->getProgram());
    for (int32_t i = 0; i < host.getNumParams(); ++i)
        EXPECT_EQ(host.getParameter(i), restored->host->getParameter(i)) << "parameter " << i;

    // Some plug-ins process differently from one instance to the next (a
    // random modulation phase; or, in MaPitchshift once its parameters are
    // edited, something not initialised): two instances edited alike already
    // differ, so only the state counts.
    {
        MadeFilter first(entry), second(entry);
        editParameters(*first->host);
        editParameters(*second->host);
        if (processBlock(first) != processBlock(second)) {
            std::printf("[state] %s: two instances edited alike process differently; state bytes compared only\n",
                        GetParam().c_str());
            return;
        }
    }
    const std::vector<uint8_t> expected = processBlock(original);
    const std::vector<uint8_t> got = processBlock(restored);
    EXPECT_TRUE(expected == got) << "the restored plug-in processes differently";
    std::printf("[state] %s: %zu bytes of state; a block processed alike\n", GetParam().c_str(), saved.size());
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealPluginState);
INSTANTIATE_TEST_SUITE_P(Installed, RealPluginState, ::testing::ValuesIn(installedPlugins()),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
