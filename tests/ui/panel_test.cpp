// The page panel on a real window: what each click opens, and what it
// shows for the filter's program and MIDI settings.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalog/library_resources.h"
#include "ui/panel_resources.h"
#include "filter/adapter_filter.h"
#include "ui/panel_window.h"
#include "ui_fixture.h"
#include "vsthost/vst_host.h"

namespace {

using ambrelink::AdapterPropertyPage;
using filter_testing::MadeFilter;
using ui_testing::Opened;
using ui_testing::spyEntry;
using ui_testing::whatOpens;

// What a user sees open: the first item of a menu, or a dialog's caption.
std::string describe(const Opened& seen) {
    // An empty menu is named apart, since taking the first item of an empty list is undefined. It
    // reads "menu (empty)" and so can't be mistaken for the port menu, whose first item is itself
    // called "(none)".
    switch (seen.kind) {
    case Opened::Kind::menu:
        return "menu " + (seen.menu.empty() ? std::string("(empty)") : seen.menu.front().text);
    case Opened::Kind::dialog:
        return "dialog " + seen.caption;
    default:
        return "nothing";
    }
}


// Each test gets a filter on a spy plug-in with three programs, puts a page on it with activePage,
// and then either clicks the panel through opens() or compares shown() with the picture boxWith()
// draws.
class PanelTest : public ui_testing::UiTest {
protected:
    // The spy is configured before the filter is made, so that the plug-in this filter loads has
    // the three programs "Spy 0" to "Spy 2".
    void SetUp() override {
        UiTest::SetUp();
        spy.configure("programs=3");
        filter = std::make_unique<MadeFilter>(entry);
        ASSERT_TRUE(filter->made());
    }
    // Pages are deactivated while the filter they were bound to still exists; the filter is
    // destroyed last.
    void TearDown() override {
        for (IPropertyPage* page : pages) page->Deactivate();
        UiTest::TearDown();
        filter.reset();
    }
    // With `bound` false the page is activated without ever being given a filter, the state the
    // unbound tests look at.
    AdapterPropertyPage* activePage(bool bound) {
        AdapterPropertyPage* page = makePage(entry);
        if (bound) bind(page, *filter);
        activate(page);
        return page;
    }
    // What the user sees open after this mouse message at (x, y).
    std::string opens(HWND panel, UINT message, int x, int y) {
        return describe(whatOpens([&] { ui_testing::click(panel, message, x, y); }));
    }
    // The box at `area` of the panel as it would look holding `text`.
    testing_support::Pixels boxWith(int bitmap, const RECT& area, const char* text) {
        // The bitmap is copied first and the text drawn over it with a transparent background, so
        // the comparison covers every pixel of the box. An empty text leaves the bare bitmap.
        return testing_support::render(area.right - area.left, area.bottom - area.top, [&](HDC dc) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ previous = SelectObject(memory, ambrelink::panelResources().bitmaps[bitmap]);
            BitBlt(dc, 0, 0, area.right - area.left, area.bottom - area.top, memory, 0, 0, SRCCOPY);
            // A bitmap can be selected into only one device context at a time, and this one is
            // shared with the panel, so it is given back before the panel has to paint with it.
            SelectObject(memory, previous);
            DeleteDC(memory);
            SelectObject(dc, ambrelink::panelResources().font);
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, 4, 2, text, static_cast<int>(std::strlen(text)));
        });
    }
    testing_support::Pixels shown(AdapterPropertyPage* page, const RECT& area) {
        // The tests change the filter behind the panel's back, so the window is invalidated first;
        // with nothing invalid, RDW_UPDATENOW would paint nothing and the capture would show the
        // old text.
        RedrawWindow(page->panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        pump();
        return testing_support::capture(page->panel, area);
    }

    ambrelink::PluginEntry entry = spyEntry(300, 200);
    std::unique_ptr<MadeFilter> filter;
};

// Boxes of the panel: the program name, the MIDI port, the MIDI channel.
constexpr RECT nameBox = {40, 0, 240, 14};
// Right and bottom edges lie outside the box: 125 to 205 is 80 pixels wide, and 15 to 29 is 14
// high.
constexpr RECT portBox = {125, 15, 205, 29};
constexpr RECT channelBox = {210, 15, 240, 29};
// Indexes into the bitmaps of panelResources(), so the order matters. The emblem is drawn by no
// test here but keeps the program field at 1.
enum { emblemBitmap, programFieldBitmap, buttonFaceBitmap, smallFieldBitmap };

// The points sit on both sides of each edge. The tools button answers at x 41 and 119 but not at
// 40 or 120, the port at 126 and 204 but not at 125 or 205, so the edges themselves belong to no
// area.
TEST_F(PanelTest, ALeftReleaseOpensWhatItsAreaHolds) {
    HWND panel = activePage(true)->panel;
    const struct {
        int x, y;
        const char* opens;
    } cases[] = {
        {27, 2, "dialog About"},     {27, 25, "dialog About"},    {0, 29, "dialog About"},
        {100, 15, "nothing"},        {41, 16, "menu Load Preset..."}, {119, 28, "menu Load Preset..."},
        {40, 20, "nothing"},         {120, 20, "nothing"},        {125, 20, "nothing"},
        {126, 20, "menu (none)"},    {204, 20, "menu (none)"},    {205, 20, "nothing"},
        {211, 20, "menu 1"},         {239, 20, "menu 1"},         {240, 20, "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.opens, opens(panel, WM_LBUTTONUP, c.x, c.y)) << c.x << "," << c.y;
}

// Without a filter there are no programs to list, name or load, so those clicks open nothing,
// while the port and channel menus still open with the same first items as on a bound page.
TEST_F(PanelTest, OnAnUnboundPageTheToolsButtonOpensNothingButThePortAndChannelMenusOpen) {
    HWND panel = activePage(false)->panel;
    EXPECT_EQ("nothing", opens(panel, WM_LBUTTONUP, 60, 20));
    EXPECT_EQ("menu (none)", opens(panel, WM_LBUTTONUP, 150, 20));
    EXPECT_EQ("menu 1", opens(panel, WM_LBUTTONUP, 220, 20));
    EXPECT_EQ("dialog About", opens(panel, WM_LBUTTONUP, 10, 10));
    EXPECT_EQ("nothing", opens(panel, WM_RBUTTONDOWN, 100, 5));
    EXPECT_EQ("nothing", opens(panel, WM_LBUTTONDBLCLK, 100, 5));
}

// The area that takes clicks reaches from x 41 to 239 and down to y 14, one row below the painted
// box; x 40 and y 15 are outside.
TEST_F(PanelTest, TheProgramNameFieldOpensTheProgramListOnARightPressAndTheNameDialogOnADoubleClick) {
    HWND panel = activePage(true)->panel;
    EXPECT_EQ("menu Spy 0", opens(panel, WM_RBUTTONDOWN, 41, 14));
    EXPECT_EQ("menu Spy 0", opens(panel, WM_RBUTTONDOWN, 239, 0));
    EXPECT_EQ("nothing", opens(panel, WM_RBUTTONDOWN, 100, 15));
    EXPECT_EQ("nothing", opens(panel, WM_RBUTTONDOWN, 40, 5));
    EXPECT_EQ("dialog Program name", opens(panel, WM_LBUTTONDBLCLK, 100, 5));
    EXPECT_EQ("nothing", opens(panel, WM_LBUTTONDBLCLK, 100, 20));
}

TEST_F(PanelTest, ShowsTheCurrentProgramsName) {
    AdapterPropertyPage* page = activePage(true);
    EXPECT_EQ(boxWith(programFieldBitmap, nameBox, "Spy 0"), shown(page, nameBox));
    // The program is changed on the host and not through the page, so the panel has to fetch the
    // name when it paints.
    filter->filter->host->setProgram(2);
    EXPECT_EQ(boxWith(programFieldBitmap, nameBox, "Spy 2"), shown(page, nameBox));
    // Shows that the pixel comparison can tell two names apart, which gives the equal results
    // their worth.
    EXPECT_NE(boxWith(programFieldBitmap, nameBox, "Spy 0"), shown(page, nameBox));
    filter->filter->host->setProgramName(2, "");
    EXPECT_EQ(boxWith(programFieldBitmap, nameBox, ""), shown(page, nameBox));
}

// The channel is stored from 0 and shown from 1, so 4 reads "5" and 15 reads "16". A negative
// port, -7 as well as -1, means no port and hides the channel whatever its number.
TEST_F(PanelTest, ShowsTheMidiPortCutToFifteenCharactersAndTheChannelOnlyWithAPort) {
    // Port numbers count from 0 in this list, so 3 is the first number without a device.
    ui_testing::MidiDevices devices({"Keyboard In", "A Very Long Port Name", "Third"});
    AdapterPropertyPage* page = activePage(true);
    const struct {
        int32_t port, channel;
        const char *portText, *channelText;
    } cases[] = {
        {-1, 4, "(none)", "--"},
        {0, 4, "Keyboard In", "5"},
        {1, 15, "A Very Long Por", "16"},  // 21 characters, 15 shown
        {2, 0, "Third", "1"},
        {3, 0, "(unavailable)", "1"},      // a device gone since the number was stored
        {-7, 2, "(none)", "--"},
    };
    for (const auto& c : cases) {
        filter->filter->midiInput.configure(filter->filter->host, c.port, c.channel);
        EXPECT_EQ(boxWith(buttonFaceBitmap, portBox, c.portText), shown(page, portBox)) << c.port;
        EXPECT_EQ(boxWith(smallFieldBitmap, channelBox, c.channelText), shown(page, channelBox)) << c.port;
    }
}

// An unbound port box stays blank; it does not fall back to "(none)", which a bound page shows
// when no port is set.
TEST_F(PanelTest, AnUnboundPanelShowsItsImagesWithoutTexts) {
    AdapterPropertyPage* page = activePage(false);
    EXPECT_EQ(boxWith(programFieldBitmap, nameBox, ""), shown(page, nameBox));
    EXPECT_EQ(boxWith(buttonFaceBitmap, portBox, ""), shown(page, portBox));
}

}  // namespace
