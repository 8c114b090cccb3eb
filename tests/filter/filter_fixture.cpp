#include "filter_fixture.h"

#include "filter/create_filter.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace filter_testing {

using ambrelink::AdapterFilter;
using ambrelink::PluginEntry;

PluginEntry entryFor(const std::string& path, bool instrument) {
    PluginEntry entry{};
    entry.clsidPlug = testFilterClass;
    entry.clsidProps = testPageClass;
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Filter Test Plug-in");
    std::snprintf(entry.FullPath, sizeof entry.FullPath, "%s", path.c_str());
    std::snprintf(entry.DosName, sizeof entry.DosName, "%s", "FLTTEST");
    entry.isVst = 1;
    entry.isSynth = instrument ? 1 : 0;
    entry.registerAsPlug = 1;
    entry.registerAsSynth = instrument ? 1 : 0;
    entry.numInputs = 2;
    entry.numOutputs = 2;
    entry.defMidiPort = -1;
    entry.defMidiChan = 0;
    return entry;
}

PluginEntry entryForPlugin(const std::string& name, bool instrument) {
    return entryFor(testing_support::pluginPath(name), instrument);
}

PluginEntry placedEntry(const std::string& name, Placement placement, bool instrument) {
    PluginEntry entry = entryFor(testing_support::placedPluginPath(placement, name), instrument);
    entry.bridge = placement == Placement::bridged ? 1 : 0;
    return entry;
}

MadeFilter::MadeFilter(const PluginEntry& entry) {
    void* object = nullptr;
    HRESULT result = ambrelink::createAdapterFilter(entry, nullptr, IID_IBaseFilter, &object);
    EXPECT_EQ(S_OK, result);
    if (FAILED(result) || !object) return;
    base = static_cast<IBaseFilter*>(object);

    // The page's way in: the page link hands out the filter object itself.
    ambrelink::IAdapterPageLink* link = nullptr;
    EXPECT_EQ(S_OK, base->QueryInterface(ambrelink::IID_IAdapterPageLink, reinterpret_cast<void**>(&link)));
    if (link) {
        link->AttachPage(nullptr, &filter);
        link->Release();
    }
}

MadeFilter::~MadeFilter() {
    if (base) base->Release();
}

void useFormat(AdapterFilter& filter, WORD formatTag, WORD channels, DWORD sampleRate) {
    const WORD bits = formatTag == WAVE_FORMAT_IEEE_FLOAT ? 32 : 16;
    CMediaType type = audioType(formatTag, channels, bits, sampleRate);
    ASSERT_EQ(S_OK, filter.CheckInputType(&type));
    ASSERT_EQ(S_OK, filter.SetMediaType(PINDIR_INPUT, &type));
}

HRESULT transformBytes(AdapterFilter& filter, std::vector<uint8_t>& bytes) {
    BufferSample sample(bytes);
    return filter.Transform(&sample);
}

}  // namespace filter_testing
