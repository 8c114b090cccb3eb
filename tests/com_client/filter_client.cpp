#include "filter_client.h"

#include "test_paths.h"
#ifndef _WIN32
#include <compat_testing.h>
#endif


namespace com_client {

// Class identifiers {C4D1A0nn-7E2B-4A6C-8F10-2B3C4D5E6Fnn}: odd for filters,
// the next even one for the filter's page.
#define CLIENT_CLASS(n) {0xC4D1A000 + (n), 0x7E2B, 0x4A6C, {0x8F, 0x10, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, (n)}}

const ClientEntry spyEffect{"SpyEffect", CLIENT_CLASS(1), CLIENT_CLASS(2), "spy", 0, 0};
const ClientEntry spyInstrument{"SpyInstrument", CLIENT_CLASS(3), CLIENT_CLASS(4), "spy", 1, 0};
const ClientEntry passthroughEffect{"Passthrough", CLIENT_CLASS(5), CLIENT_CLASS(6), "passthrough", 0, 0};
const ClientEntry stereoOnlyEffect{"StereoOnly", CLIENT_CLASS(7), CLIENT_CLASS(8), "passthrough", 0, 1};

namespace {

void writeEntry(testing_support::RegistryCatalogue& registry, const ClientEntry& entry) {
    registry.add({entry.subKey, testing_support::classIdText(entry.filterClass),
                  testing_support::classIdText(entry.pageClass), std::string("Client ") + entry.subKey,
                  testing_support::pluginPath(entry.plugin)});
    registry.setNumber(entry.subKey, "isVst", 1);
    registry.setNumber(entry.subKey, "isBad", 0);
    registry.setNumber(entry.subKey, "registerAsPlug", 1);
    registry.setNumber(entry.subKey, "registerAsSynth", entry.registerAsSynth);
    registry.setNumber(entry.subKey, "forceStereo", entry.forceStereo);
    registry.setNumber(entry.subKey, "cxEditor", 400);
    registry.setNumber(entry.subKey, "cyEditor", 300);
    registry.setNumber(entry.subKey, "defMidiPort", 0xFFFFFFFFu);  // no MIDI input
}

}  // namespace

// ---- the client ----

void ComClientFilter::SetUp() {
    ASSERT_TRUE(spy.ready()) << testing_support::pluginPath("spy");
    spy.reset();
    for (const ClientEntry* entry : {&spyEffect, &spyInstrument, &passthroughEffect, &stereoOnlyEffect})
        writeEntry(catalogue, *entry);
#ifndef _WIN32
    compat::clearRecordedWindows();
#endif
    // The catalogue is read when the library is loaded.
    const std::string path = testing_support::productLibraryPath();
    library = LoadLibraryA(path.c_str());
    ASSERT_NE(nullptr, library) << path;
    getClassObject = reinterpret_cast<decltype(getClassObject)>(GetProcAddress(library, "DllGetClassObject"));
    canUnload = reinterpret_cast<decltype(canUnload)>(GetProcAddress(library, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, getClassObject);
    ASSERT_NE(nullptr, canUnload);
#ifdef _WIN32
    // Watching for message boxes starts once the library is in: a thread
    // making its first window calls while the library's attach step registers
    // its window class can deadlock Wine (the loader lock against the window
    // system's lock).
    bot.emplace();
#endif
}

void ComClientFilter::TearDown() {
    if (!library) return;
    // Every test releases all it made: the library may go.
    EXPECT_EQ(S_OK, canUnload());
#ifdef _WIN32
    if (bot) {
        const auto seen = bot->seen();
        EXPECT_TRUE(seen.empty()) << seen.front().caption;
        bot.reset();  // before the library's detach step, for the same reason
    }
#else
    EXPECT_TRUE(compat::messageBoxes().empty()) << compat::messageBoxes().front().text;
    EXPECT_TRUE(compat::dialogs().empty());
#endif
    FreeLibrary(library);
    library = nullptr;
}

IBaseFilter* ComClientFilter::createFilter(const ClientEntry& entry) {
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(entry.filterClass, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    EXPECT_EQ(S_OK, hr) << entry.subKey;
    if (FAILED(hr) || !factory) return nullptr;
    IBaseFilter* filter = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    factory->Release();
    EXPECT_EQ(S_OK, hr) << entry.subKey;
    EXPECT_NE(nullptr, filter) << entry.subKey;
    return SUCCEEDED(hr) ? filter : nullptr;
}

IPin* findPin(IBaseFilter* filter, LPCWSTR name) {
    IPin* pin = nullptr;
    if (filter->FindPin(name, &pin) != S_OK) return nullptr;
    return pin;
}

}  // namespace com_client
