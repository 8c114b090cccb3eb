// A bridge that answers the control channel with what no real bridge
// would (see hostile_bridge.cpp): data past the end of the channel, texts
// far longer than any buffer, absurd counts. Everything it hands back is bounded: the
// host lives, writes nothing past a buffer (the sanitizers watch), and a
// bridge that breaks the protocol is treated as a plug-in that faulted.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge_fixture.h"
#include "catalog/serious_error_dialog.h"
#include "test_paths.h"
#include "vsthost/vst_host.h"
#ifdef _WIN32
#include "dialog_bot.h"
#else
#include <compat_testing.h>
#endif

using namespace bridge_testing;
using ambrelink::VstHost;

namespace {

// The hostile bridge stands in for the real one while a test runs.
class HostileBridge : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        vsthost_testing::useProgramResources();
        const char* real = std::getenv("AMBRELINK_BRIDGE_DIR");
        realFolder = real ? real : "";
        setVariable("AMBRELINK_BRIDGE_DIR", testing_support::buildPath("tests/bridge/hostile"));
        setVariable("AMBRELINK_HOSTILE_LIE", GetParam());
    }
    void TearDown() override {
        setVariable("AMBRELINK_BRIDGE_DIR", realFolder);
        setVariable("AMBRELINK_HOSTILE_LIE", "");
    }

    // Loads the pass-through through the lying bridge; the number of
    // serious-error dialogs that showed.
    int load(VstHost& host) {
        const std::string path = testing_support::pluginPath("passthrough");
#ifdef _WIN32
        testing_support::DialogBot bot;
        host.load(path.c_str());
        int dialogs = 0;
        for (const auto& window : bot.seen()) dialogs += window.hasControl(ambrelink::seriousErrorNameField);
        return dialogs;
#else
        compat::clearRecordedWindows();
        host.load(path.c_str());
        int dialogs = 0;
        for (const auto& dialog : compat::dialogs()) dialogs += dialog.templateId == 168;
        return dialogs;
#endif
    }

    std::string realFolder;
    PlacedOwner owner{Placement::bridged};
};

TEST_P(HostileBridge, NothingItHandsBackIsTakenOnTrust) {
    const std::string lie = GetParam();
    VstHost host(owner);
    const int dialogs = load(host);
    char text[256];
    std::memset(text, '#', sizeof text);
    host.getParamName(0, text);
    void* chunk = nullptr;
    host.getChunk(false, &chunk);
    if (lie == "offset") {
        // Its first answer already breaks the protocol: a fault while loading.
        EXPECT_EQ(1, dialogs);
        EXPECT_FALSE(host.isLoaded());
    } else if (lie == "text") {
        EXPECT_EQ(0, dialogs);
        ASSERT_TRUE(host.isLoaded());
        EXPECT_EQ(std::string(255, 'T'), std::string(text, strnlen(text, 255)));
    } else {
        EXPECT_EQ(0, dialogs);
        ASSERT_TRUE(host.isLoaded());
        EXPECT_LE(host.getNumPrograms(), 1 << 16);
        EXPECT_GE(host.getNumParams(), 0);
        EXPECT_LE(host.plugin()->numInputs, 512);
        EXPECT_GE(host.plugin()->numOutputs, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lies, HostileBridge, ::testing::Values("offset", "text", "counts"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
