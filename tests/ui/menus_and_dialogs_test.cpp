// The panel's menus and dialogs as a user meets them: what each lists, what
// a choice does to the filter and the registry, and how the two dialogs
// close.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog/library_resources.h"
#include "ui/panel_resources.h"
#include "filter/adapter_filter.h"
#include "registry_catalogue.h"
#include "ui/page_dialogs.h"
#include "ui/panel_menus.h"
#include "ui_fixture.h"
#include "vst_test_support.h"
#include "vsthost/vst_host.h"

namespace {

using ambrelink::AdapterPropertyPage;
using filter_testing::MadeFilter;
using testing_support::MenuItemSeen;
using ui_testing::Opened;
using ui_testing::whatOpens;

// Puts a property page on a filter that hosts the spy plug-in, clicks its panel at fixed points
// and checks what opens and what a choice leaves in the filter, the plug-in entry and the
// registry. A menu or dialog holds the click until it ends, so whatOpens takes the click as a
// callable, along with an answer that acts on the opened window from another thread. Without an
// answer a menu is dismissed. pageOn sets up the filter and the page, and the fixture's entry is
// given to both, so a stored choice can be read back from it. The program list and the port
// commands are also tested directly, without a page.
std::vector<std::string> textsOf(const std::vector<MenuItemSeen>& items) {
    std::vector<std::string> texts;
    for (const MenuItemSeen& item : items) texts.push_back(item.text);
    return texts;
}


// The default for a missing value is a number that no test expects, so an absent value cannot pass
// for a stored 0. A value of another type than DWORD counts as missing too. The result is
// unsigned, so a stored -1 reads as 0xFFFFFFFF.
DWORD registryNumber(const char* subKey, const char* name, DWORD missing = 0xDEADBEEF) {
    const std::string path = std::string(testing_support::catalogueKeyPath) + "\\" + subKey;
    DWORD value = missing;
    DWORD bytes = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
        return missing;
    return value;
}

class MenusAndDialogs : public ui_testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // DosName is also the name of the registry key below the catalogue's path, so it must be
        // the same "SpyMenus" that the tests read from.
        std::snprintf(entry.DosName, sizeof entry.DosName, "%s", "SpyMenus");
        // Port 1 and channel 3 differ from what the tests choose, so an unchanged value can be
        // told from one that was written.
        catalogue.setNumber("SpyMenus", "defMidiPort", 1);
        catalogue.setNumber("SpyMenus", "defMidiChan", 3);
    }
    void TearDown() override {
        // Pages are deactivated first and the filter goes last, so a page that is still bound has
        // a living filter throughout its teardown.
        for (IPropertyPage* page : pages) page->Deactivate();
        UiTest::TearDown();
        filter.reset();
    }
    AdapterPropertyPage* pageOn(const std::string& settings, bool bound = true) {
        // The order matters: the spy needs its settings before the filter loads it, and the page
        // is bound before it is activated. With bound false the filter exists all the same, so a
        // test can check that an unbound page leaves it alone.
        spy.configure(settings);
        filter = std::make_unique<MadeFilter>(entry);
        EXPECT_TRUE(filter->made());
        AdapterPropertyPage* page = makePage(entry);
        if (bound) bind(page, *filter);
        activate(page);
        return page;
    }
    // The position is in the panel's own pixels. It selects the control together with the message:
    // at the top strip, for instance, a right press opens the program list and a double click the
    // name dialog.
    Opened clickPanel(AdapterPropertyPage* page, UINT message, int x, int y, const ui_testing::Answer& answer = nullptr) {
        return whatOpens([&] { ui_testing::click(page->panel, message, x, y); }, answer);
    }

    testing_support::RegistryCatalogue catalogue;
    // Declared before the filter and so destroyed after it, as the filter is made from this entry.
    ambrelink::PluginEntry entry = ui_testing::spyEntry(300, 200);
    std::unique_ptr<MadeFilter> filter;
};

TEST_F(MenusAndDialogs, TheProgramListIsFlatBelowAHundredProgramsAndInBlocksOfSixtyFourFromThere) {
    // A block's label names its full range even when the last block is short: 129 programs give
    // "128..191" with a single item, and 100 programs leave 100 - 64 = 36 for the second block.
    const struct {
        int programs;
        std::vector<std::string> top;
        std::vector<size_t> blockSizes;
    } cases[] = {
        {0, {}, {}},
        {3, {"Spy 0", "Spy 1", "Spy 2"}, {}},
        {100, {"0..63", "64..127"}, {64, 36}},
        {128, {"0..63", "64..127"}, {64, 64}},
        {129, {"0..63", "64..127", "128..191"}, {64, 64, 1}},
    };
    for (const auto& c : cases) {
        spy.configure("programs=" + std::to_string(c.programs));
        vsthost_testing::TestOwner owner;
        ambrelink::VstHost host(owner);
        host.load(spy.path.c_str());
        HMENU menu = ambrelink::buildProgramMenu(host);
        // The items are copied out, so the menu can be destroyed before the checks, and a fatal
        // one does not leak it.
        const std::vector<MenuItemSeen> items = testing_support::readMenu(menu);
        DestroyMenu(menu);
        EXPECT_EQ(c.top, textsOf(items)) << c.programs;
        if (c.programs == 99 || c.blockSizes.empty()) {
            for (size_t i = 0; i < items.size(); ++i) {
                // Identifiers are one above the program's number. That leaves 0, which a popup
                // menu returns when nothing is chosen, free from meaning a program.
                EXPECT_EQ(i + 1, items[i].id);
                EXPECT_EQ(i + 1, items[i].data);
            }
            continue;
        }
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(c.blockSizes.size(), items.size());
        for (size_t block = 0; block < items.size(); ++block) {
            ASSERT_EQ(c.blockSizes[block], items[block].submenu.size()) << c.programs << " block " << block;
            const MenuItemSeen& first = items[block].submenu.front();
            EXPECT_EQ("Spy " + std::to_string(64 * block), first.text);
            // Identifiers run on across the blocks: block 1 starts with "Spy 64" and identifier
            // 65.
            EXPECT_EQ(64 * block + 1, first.id);
        }
    }
    // 99 is the last count that gives a flat list; the case of 100 above is the first with blocks.
    spy.configure("programs=99");
    vsthost_testing::TestOwner owner;
    ambrelink::VstHost host(owner);
    host.load(spy.path.c_str());
    HMENU menu = ambrelink::buildProgramMenu(host);
    const std::vector<MenuItemSeen> flat = testing_support::readMenu(menu);
    DestroyMenu(menu);
    ASSERT_EQ(99u, flat.size());
    EXPECT_TRUE(flat.back().submenu.empty());
    EXPECT_EQ("Spy 98", flat.back().text);
}

TEST_F(MenusAndDialogs, AProgramChosenInTheListBecomesCurrentAndMarksTheStateChanged) {
    AdapterPropertyPage* page = pageOn("programs=3");
    // Cleared first, so that the dirty state seen below can come only from the choice.
    filter->filter->savedState.SetDirty(FALSE);
    clickPanel(page, WM_RBUTTONDOWN, 100, 5,
               [](HWND menu, const Opened&) { testing_support::chooseMenuItem(menu, {2}); });
    EXPECT_EQ(2, filter->filter->host->getProgram());
    EXPECT_TRUE(filter->filter->isStateDirty());

    // Dismissed: nothing changes.
    filter->filter->savedState.SetDirty(FALSE);
    clickPanel(page, WM_RBUTTONDOWN, 100, 5);
    EXPECT_EQ(2, filter->filter->host->getProgram());
    EXPECT_FALSE(filter->filter->isStateDirty());
}

TEST_F(MenusAndDialogs, AProgramInASubmenuIsChosenByItsNumber) {
    AdapterPropertyPage* page = pageOn("programs=130");
    clickPanel(page, WM_RBUTTONDOWN, 100, 5,
               [](HWND menu, const Opened&) { testing_support::chooseMenuItem(menu, {1, 3}); });
    // The path {1, 3} is the second block and its fourth item, both counted from zero: 64 + 3 =
    // 67.
    EXPECT_EQ(67, filter->filter->host->getProgram());
}

TEST_F(MenusAndDialogs, TheToolsMenuOffersThePresetAndBankCommands) {
    AdapterPropertyPage* page = pageOn("");
    // No answer is given: the menu's content is recorded while it is up, and nothing is chosen.
    const Opened seen = clickPanel(page, WM_LBUTTONUP, 60, 20);
    ASSERT_EQ(Opened::Kind::menu, seen.kind);
    const std::vector<std::string> texts = {"Load Preset...", "Save Preset...", "Load Bank...", "Save Bank..."};
    EXPECT_EQ(texts, textsOf(seen.menu));
    for (size_t i = 0; i < seen.menu.size(); ++i) {
        EXPECT_EQ(i + 1, seen.menu[i].id);
        EXPECT_EQ(i + 1, seen.menu[i].data);
        EXPECT_TRUE(seen.menu[i].enabled);
    }
}

TEST_F(MenusAndDialogs, ThePortMenuListsTheDevicesAndAChoiceSwitchesAndStoresThePort) {
    ui_testing::MidiDevices devices({"Keyboard In", "A Very Long Port Name Here"});
    AdapterPropertyPage* page = pageOn("");
    // Starts from port 1, so that ending at -1 is a real change; a filter without a port would
    // show -1 anyway.
    filter->filter->midiInput.configure(filter->filter->host, 1, 0);  // chosen, not opened
    const Opened seen = clickPanel(page, WM_LBUTTONUP, 150, 20,
                                   [](HWND menu, const Opened&) { testing_support::chooseMenuItem(menu, {0}); });
    const std::vector<std::string> texts = {"(none)", "Keyboard In", "A Very Long Port Name Here"};
    EXPECT_EQ(texts, textsOf(seen.menu));
    EXPECT_EQ(-1, filter->filter->midiInput.port());
    // The port is stored as a DWORD, in which -1 has all bits set.
    EXPECT_EQ(0xFFFFFFFFu, registryNumber("SpyMenus", "defMidiPort"));
    EXPECT_EQ(-1, entry.defMidiPort);

    // A dismissed menu changes nothing.
    clickPanel(page, WM_LBUTTONUP, 150, 20);
    EXPECT_EQ(-1, filter->filter->midiInput.port());
}

// The page a host timer unbinds while a command's message is up.
AdapterPropertyPage* pageToUnbind = nullptr;
// Set on the window thread by the timer and polled by the answer on its own thread, hence atomic.
// Both variables are global because a timer procedure gets no context pointer.
std::atomic<bool> unboundByTheHost{false};

void CALLBACK unbindThePage(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer repeats until it is killed, so it is stopped first and the page is unbound just
    // once.
    KillTimer(nullptr, timer);
    pageToUnbind->SetObjects(0, nullptr);
    // Set last, so whoever sees it knows that the unbinding is complete.
    unboundByTheHost = true;
}

// Wine has no MIDI devices, so the listed one cannot be opened: its message
// is owned by the page's window, and the host unbinding the page meanwhile
// (a timer of its own) leaves the command to end safely.
TEST_F(MenusAndDialogs, APortThatCannotBeOpenedShowsItsMessageOverThePageWhichTheHostMayUnbindMeanwhile) {
    if (midiInGetNumDevs() != 0) GTEST_SKIP() << "a MIDI input device is present";
    ui_testing::MidiDevices devices({"Keyboard In"});
    AdapterPropertyPage* page = pageOn("");
    const HWND pageWindow = GetAncestor(page->panel, GA_ROOT);
    pageToUnbind = page;
    unboundByTheHost = false;
    // A timer without a window is dispatched by whatever message loop the thread is running, which
    // includes the message box's own. That is how the page gets unbound in the middle of the
    // command.
    SetTimer(nullptr, 0, 200, unbindThePage);
    const Opened seen = whatOpens([&] { page->SetMidiPort(0); }, [](HWND, const Opened&) {
        // Holds the message open until the page is unbound, so the command resumes on an unbound
        // page. The wait ends after 5 seconds at the latest, and the check below then reports the
        // failure.
        for (int waited = 0; waited < 5000 && !unboundByTheHost; waited += 10) Sleep(10);
    });
    EXPECT_EQ(Opened::Kind::dialog, seen.kind);
    EXPECT_EQ("Ambrelink error", seen.caption);
    EXPECT_EQ(pageWindow, seen.owner);
    EXPECT_TRUE(unboundByTheHost);
    EXPECT_FALSE(page->isBound());
    // The choice itself stands: the filter keeps the port, closed, and the
    // entry and its key have it.
    EXPECT_EQ(0, filter->filter->midiInput.port());
    EXPECT_FALSE(filter->filter->midiInput.isOpen());
    EXPECT_EQ(0, entry.defMidiPort);
    EXPECT_EQ(0u, registryNumber("SpyMenus", "defMidiPort"));
}

TEST_F(MenusAndDialogs, TheChannelMenuCountsFromOneAndStoresTheChannelFromZero) {
    AdapterPropertyPage* page = pageOn("");
    // Position 15 is the item "16", which is stored as channel 15.
    const Opened seen = clickPanel(page, WM_LBUTTONUP, 220, 20,
                                   [](HWND menu, const Opened&) { testing_support::chooseMenuItem(menu, {15}); });
    ASSERT_EQ(16u, seen.menu.size());
    EXPECT_EQ("1", seen.menu.front().text);
    EXPECT_EQ("16", seen.menu.back().text);
    EXPECT_EQ(15, filter->filter->midiInput.channel());
    EXPECT_EQ(15u, registryNumber("SpyMenus", "defMidiChan"));
    EXPECT_EQ(15, entry.defMidiChan);
}

TEST_F(MenusAndDialogs, OnAnUnboundPageAPortOrChannelChoiceChangesAndWritesNothing) {
    ui_testing::MidiDevices devices({"Keyboard In"});
    // The filter is made but not bound to the page, so the choices below have nowhere to go.
    AdapterPropertyPage* page = pageOn("", false);
    clickPanel(page, WM_LBUTTONUP, 150, 20,
               [](HWND menu, const Opened&) { testing_support::chooseMenuItem(menu, {1}); });
    clickPanel(page, WM_LBUTTONUP, 220, 20,
               [](HWND menu, const Opened&) { testing_support::chooseMenuItem(menu, {7}); });
    // Still the numbers from SetUp. On a bound page these choices would have stored port 0 and
    // channel 7.
    EXPECT_EQ(1u, registryNumber("SpyMenus", "defMidiPort"));
    EXPECT_EQ(3u, registryNumber("SpyMenus", "defMidiChan"));
    EXPECT_EQ(-1, filter->filter->midiInput.port());
}

TEST_F(MenusAndDialogs, PortMenuCommandsMapToDevicesAndNothingElse) {
    ui_testing::MidiDevices devices({"One", "Two"});
    const struct {
        int command;
        bool chosen;
        int32_t port;
    } cases[] = {{0, false, 0}, {1, true, -1}, {2, true, 0}, {3, true, 1}, {4, false, 0}, {-5, false, 0}};
    for (const auto& c : cases) {
        int32_t port = 0;
        EXPECT_EQ(c.chosen, ambrelink::midiPortOfCommand(c.command, port)) << c.command;
        if (c.chosen) {
            EXPECT_EQ(c.port, port) << c.command;
        }
    }
}

TEST_F(MenusAndDialogs, TheAboutDialogShowsTheProductAndClosesOnAnyCommand) {
    AdapterPropertyPage* page = pageOn("", false);
    std::vector<std::string> texts;
    const Opened seen = clickPanel(page, WM_LBUTTONUP, 10, 10, [&](HWND dialog, const Opened&) {
        // The children come in the order of the dialog's template, which the fixed indexes below
        // rely on.
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            texts.push_back(testing_support::textOf(child));
        // The answer sends IDCANCEL although the button reads "OK": any command has to close this
        // dialog.
        testing_support::clickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ("About", seen.caption);
    EXPECT_EQ(GetAncestor(page->panel, GA_ROOT), seen.owner);
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ("Ambrelink 3.0", texts[0]);
    EXPECT_EQ("Build 16 - RC8 - 13/04/2001", texts[2]);
    EXPECT_EQ("OK", texts[6]);
}

TEST_F(MenusAndDialogs, TheProgramNameDialogRenamesTheCurrentProgramAndClosesOnlyThroughOk) {
    AdapterPropertyPage* page = pageOn("programs=3");
    filter->filter->host->setProgram(1);
    // Drops the requests made so far, so the last check sees only the names sent by the dialog.
    spy.clearLog();
    std::string shownName;
    bool stayedOpen = false;
    const Opened seen = clickPanel(page, WM_LBUTTONDBLCLK, 100, 5, [&](HWND dialog, const Opened&) {
        shownName = testing_support::controlText(dialog, ambrelink::programNameEditId);
        testing_support::clickButton(dialog, IDCANCEL);  // no Cancel: nothing happens
        // Posted and not sent, because the dialog's message loop is what turns Escape into a
        // cancel command. The pause gives the loop time to do so before the dialog is checked for
        // still being open.
        PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        Sleep(200);
        stayedOpen = IsWindowVisible(dialog) != FALSE;
        testing_support::setControlText(dialog, ambrelink::programNameEditId, "A name far longer than the 23");
        testing_support::clickButton(dialog, IDOK);
    });
    EXPECT_EQ("Program name", seen.caption);
    EXPECT_EQ("Spy 1", shownName);
    EXPECT_TRUE(stayedOpen);
    char name[80] = {};
    filter->filter->host->getProgramName(1, name);
    EXPECT_STREQ("A name far longer than ", name);  // 23 characters
    // The plug-in itself was given the name once, already cut, so the limit does not depend on the
    // plug-in shortening it.
    EXPECT_EQ(std::vector<std::string>{"name A name far longer than "}, spy.linesStartingWith("name "));
}

}  // namespace
