// The library-load and unload steps, and the library-wide resources, which
// are made at their first use (never under the loader lock) and released
// at unload.
#include "server/library_lifecycle.h"
#include "catalog/library_resources.h"
#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#ifdef _WIN32
#include "ui/panel_resources.h"
#endif

#include "registry_catalogue.h"

#include <windows.h>
#include <mmsystem.h>

#ifndef _WIN32
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using ambrelink::midiInputNames;

// Each test here calls attachLibrary itself, while TearDown calls detachLibrary for all of them.
// Tests that detach in their own body therefore detach twice in a row, so detachLibrary has to
// accept a call when nothing is loaded any more.
class LibraryLifecycle : public ::testing::Test {
protected:
    // Runs before the test body, so moduleInstance already names the test program when
    // attachLibrary is called.
    void SetUp() override {
        savedInstance = ambrelink::moduleInstance;
        // The test program carries the library's resources itself.
        ambrelink::moduleInstance = GetModuleHandleA(nullptr);
    }
    void TearDown() override {
        // The library is detached before the handle is put back: the panel class is looked up
        // under moduleInstance, so unloading has to see the same handle as loading did.
        ambrelink::detachLibrary();
        ambrelink::moduleInstance = savedInstance;
#ifndef _WIN32
        // Devices added by one test would otherwise be counted by the next one.
        compat::removeAllMidiInputDevices();
#endif
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it still exists when
    // detachLibrary runs.
    testing_support::RegistryCatalogue registry;
    HINSTANCE savedInstance = nullptr;
};

TEST_F(LibraryLifecycle, LoadReadsTheCatalogueAndClearsTheRegistrationFlagAndUnloadEmptiesIt) {
    // Written before attachLibrary, because the load is what fills pluginCatalog.
    registry.setString("One", "DosName", "One");
    // Set by hand first, so that the false seen after the load can only come from attachLibrary
    // clearing it.
    ambrelink::registering = true;
    ambrelink::attachLibrary();
    EXPECT_FALSE(ambrelink::registering);
    // An ASSERT, since the next check dereferences begin(), which an empty catalogue does not
    // allow.
    ASSERT_EQ(1u, ambrelink::pluginCatalog.size());
    EXPECT_STREQ("One", ambrelink::pluginCatalog.begin()->DosName);
    ambrelink::detachLibrary();
    EXPECT_TRUE(ambrelink::pluginCatalog.empty());
}

// Whatever devices the system has: one name per device number, as its
// capabilities report it.
TEST_F(LibraryLifecycle, NamesEveryMidiInputDeviceTheSystemReports) {
    ambrelink::attachLibrary();
    const ambrelink::MidiInputNames& names = midiInputNames();
    UINT devices = midiInGetNumDevs();
    // Stops the test on a mismatch, because the loop indexes the names by device number and an
    // index is good only below count.
    ASSERT_EQ(devices, names.count);
    for (UINT device = 0; device < devices; ++device) {
        MIDIINCAPSA caps{};
        // Stays empty when the capabilities cannot be read: such a device keeps its place with an
        // empty name, and the devices after it keep their numbers.
        std::string expected;
        if (midiInGetDevCapsA(device, &caps, sizeof caps) == MMSYSERR_NOERROR) expected = caps.szPname;
        EXPECT_EQ(expected, names.names[device]);
    }
}

#ifndef _WIN32
TEST_F(LibraryLifecycle, WithoutMidiInputDevicesTheNameListIsEmpty) {
    compat::removeAllMidiInputDevices();
    registry.setString("One", "DosName", "One");
    ambrelink::attachLibrary();
    EXPECT_EQ(0u, midiInputNames().count);
    EXPECT_EQ(1u, ambrelink::pluginCatalog.size());  // the library loads normally
}

TEST_F(LibraryLifecycle, TheNamesAreReadAtFirstUseOnceForEveryThreadAndKeptUntilUnload) {
    ambrelink::attachLibrary();
    // Devices that appear after the load but before the first use are there.
    compat::addMidiInputDevice("Keyboard In");
    compat::addMidiInputDevice("Broken Port", false);
    // The longest name that fits: 31 characters and the terminating zero fill the 32 characters of
    // szPname, so a copy that is one short would show here.
    compat::addMidiInputDevice("A name of exactly thirty-one c.");
    // Sized before the threads start, so the elements do not move and each thread writes to its
    // own element without a lock.
    std::vector<const ambrelink::MidiInputNames*> seen(8);
    std::vector<std::thread> threads;
    // Eight threads compete for the first use. The capture refers to the vector's element, not to
    // the loop variable, so it stays valid after the loop step ends.
    for (auto& answer : seen) threads.emplace_back([&answer] { answer = &midiInputNames(); });
    // Joining all threads first makes their answers readable here without a race.
    for (auto& thread : threads) thread.join();
    for (auto* answer : seen) EXPECT_EQ(answer->names, seen[0]->names);
    const ambrelink::MidiInputNames& names = midiInputNames();
    ASSERT_EQ(3u, names.count);
    EXPECT_STREQ("Keyboard In", names.names[0]);
    EXPECT_STREQ("", names.names[1]);  // its capabilities could not be read
    EXPECT_STREQ("A name of exactly thirty-one c.", names.names[2]);

    // Not refreshed while the library stays loaded; read afresh after a new load.
    compat::addMidiInputDevice("Plugged in later");
    EXPECT_EQ(3u, midiInputNames().count);
    // Detaching drops the three names; the next use after the new load counts again and finds
    // those three devices plus the late one, 4 in all.
    ambrelink::detachLibrary();
    ambrelink::attachLibrary();
    EXPECT_EQ(4u, midiInputNames().count);
}
#endif

#ifdef _WIN32
TEST_F(LibraryLifecycle, LoadsThePanelBitmapsAtTheirSizesAtFirstUse) {
    ambrelink::attachLibrary();
    const ambrelink::PanelResources& resources = ambrelink::panelResources();
    // In the order of panelBitmapIds, since the loop uses one index for both. A bitmap added to
    // the library needs its size added here at the same position.
    const SIZE sizes[] = {{28, 28}, {200, 14}, {80, 14}, {30, 14}};  // 165, 167, 166, 164
    for (int i = 0; i < ambrelink::panelBitmapCount; ++i) {
        ASSERT_NE(nullptr, resources.bitmaps[i]) << ambrelink::panelBitmapIds[i];
        BITMAP bitmap{};
        // GetObjectA returns the number of bytes it filled in, so zero means that the handle is no
        // live bitmap.
        ASSERT_NE(0, GetObjectA(resources.bitmaps[i], sizeof bitmap, &bitmap));
        EXPECT_EQ(sizes[i].cx, bitmap.bmWidth) << ambrelink::panelBitmapIds[i];
        EXPECT_EQ(sizes[i].cy, bitmap.bmHeight) << ambrelink::panelBitmapIds[i];
    }
    // Comparing addresses shows that a later call hands out the same object, not an equal copy.
    EXPECT_EQ(&ambrelink::panelResources(), &resources);
    EXPECT_EQ(ambrelink::panelResources().bitmaps[0], resources.bitmaps[0]);  // made once
    ambrelink::detachLibrary();
    // The reference still points at the library's own object, so this reads the handles as
    // detachLibrary left them. It relies on the object itself outliving the unload, with its
    // handles set to null.
    for (HBITMAP bitmap : resources.bitmaps) EXPECT_EQ(nullptr, bitmap);
}

TEST_F(LibraryLifecycle, MakesThePanelFont) {
    ambrelink::attachLibrary();
    // The handle is copied, not reached through the resources, because the last check asks about
    // the old handle after the unload.
    const HFONT panelFont = ambrelink::panelResources().font;
    ASSERT_NE(nullptr, panelFont);
    LOGFONTA font{};
    ASSERT_NE(0, GetObjectA(panelFont, sizeof font, &font));
    // GetObjectA gives back the font as it was asked for, not the one the system matched to it. A
    // positive height means the cell height, 12 units here.
    EXPECT_EQ(12, font.lfHeight);
    EXPECT_EQ(5, font.lfWidth);
    EXPECT_EQ(0, font.lfEscapement);
    EXPECT_EQ(0, font.lfOrientation);
    EXPECT_EQ(1, font.lfWeight);
    EXPECT_EQ(0, font.lfItalic);
    EXPECT_EQ(0, font.lfUnderline);
    EXPECT_EQ(0, font.lfStrikeOut);
    EXPECT_EQ(0, font.lfCharSet);
    EXPECT_EQ(OUT_DEFAULT_PRECIS, font.lfOutPrecision);
    EXPECT_EQ(CLIP_DEFAULT_PRECIS, font.lfClipPrecision);
    EXPECT_EQ(DEFAULT_QUALITY, font.lfQuality);
    EXPECT_EQ(DEFAULT_PITCH, font.lfPitchAndFamily);
    EXPECT_STREQ("Arial", font.lfFaceName);
    ambrelink::detachLibrary();
    EXPECT_EQ(0, GetObjectA(panelFont, sizeof font, &font));  // deleted at unload
}

TEST_F(LibraryLifecycle, RegistersPanelClassAtFirstUseAndRemovesItAtUnload) {
    ambrelink::attachLibrary();
    WNDCLASSA panelClass{};
    // Not while the library is being loaded: at its first use.
    EXPECT_FALSE(GetClassInfoA(ambrelink::moduleInstance, "PanelClass", &panelClass));
    ambrelink::panelResources();
    ASSERT_TRUE(GetClassInfoA(ambrelink::moduleInstance, "PanelClass", &panelClass));
    // CS_DBLCLKS is what makes Windows send double-click messages to the windows of the class.
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), panelClass.style);
    EXPECT_EQ(0, panelClass.cbClsExtra);
    EXPECT_EQ(0, panelClass.cbWndExtra);
    EXPECT_EQ(nullptr, panelClass.hIcon);
    EXPECT_EQ(nullptr, panelClass.hCursor);
    EXPECT_EQ(nullptr, panelClass.hbrBackground);
    EXPECT_EQ(nullptr, panelClass.lpszMenuName);

    // Until the panel draws itself its windows behave as plain windows.
    HWND panel = CreateWindowExA(0, "PanelClass", "", WS_POPUP, 0, 0, 240, 29, nullptr, nullptr,
                                 ambrelink::moduleInstance, nullptr);
    ASSERT_NE(nullptr, panel);
    // The window has to go before detachLibrary, because Windows refuses to unregister a class
    // that still has a window.
    EXPECT_TRUE(DestroyWindow(panel));

    ambrelink::detachLibrary();
    EXPECT_FALSE(GetClassInfoA(ambrelink::moduleInstance, "PanelClass", &panelClass));
    ambrelink::attachLibrary();  // a second load registers it again at first use
    ambrelink::panelResources();
    EXPECT_TRUE(GetClassInfoA(ambrelink::moduleInstance, "PanelClass", &panelClass));
}
#endif

}  // namespace
