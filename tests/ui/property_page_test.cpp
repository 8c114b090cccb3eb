// The property page object: what it tells the host, how it binds to its
// filter and lets go of it, and what activation puts on the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "catalog/library_state.h"
#include "filter/adapter_filter.h"
#include "filter/filter_faces.h"
#include "ui/panel_window.h"
#include "ui_fixture.h"
#include "vsthost/editor_frame.h"
#include "vsthost/vst_host.h"

namespace {

using ambrelink::AdapterPropertyPage;
using filter_testing::MadeFilter;
using ui_testing::spyEntry;

// GetWindowRect gives screen coordinates. Mapping both corners as two points turns them into
// client coordinates of parent, the system in which the tests state their expected positions.
RECT placeIn(HWND window, HWND parent) {
    RECT area = {};
    GetWindowRect(window, &area);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

::testing::AssertionResult placedAt(HWND window, HWND parent, LONG x, LONG y, LONG width, LONG height) {
    // A null handle gets its own message; without it GetWindowRect would fail and the report would
    // show a meaningless position.
    if (!window) return ::testing::AssertionFailure() << "no window";
    const RECT area = placeIn(window, parent);
    if (area.left == x && area.top == y && area.right - area.left == width && area.bottom - area.top == height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << area.left << "," << area.top << " size "
                                         << area.right - area.left << "x" << area.bottom - area.top;
}

// Release returns the count left after the call, so adding one reference and dropping it reads the
// count without changing it. The object has to be alive and held by someone else, or this Release
// would be its last.
ULONG referencesOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Adds nothing to UiTest and only names the suite. Pages from makePage stay in pages and are
// released in TearDown, so a test that releases one itself must also pop it from there.
class PropertyPageTest : public ui_testing::UiTest {};

TEST_F(PropertyPageTest, ThePageIsAtLeast240WideAndItsHeightIsTheEditorsPlusThePanel) {
    // The width is the larger of 240 and the editor's, the height is the editor's plus 30 for the
    // panel. So 100x50 gives 240x80, 240x0 sits exactly on the limit and gives 240x30, and 400x300
    // gives 400x330.
    const struct {
        int cx, cy;
        LONG width, height;
    } cases[] = {{100, 50, 240, 80}, {240, 0, 240, 30}, {400, 300, 400, 330}};
    for (const auto& c : cases) {
        ambrelink::PluginEntry entry = spyEntry(c.cx, c.cy);
        AdapterPropertyPage* page = makePage(entry);
        PROPPAGEINFO info = {};
        info.cb = 12345;  // left as the caller set it
        ASSERT_EQ(S_OK, page->GetPageInfo(&info));
        EXPECT_EQ(c.width, info.size.cx) << c.cx;
        EXPECT_EQ(c.height, info.size.cy) << c.cy;
        EXPECT_EQ(12345u, info.cb);
        EXPECT_EQ(nullptr, info.pszDocString);
        EXPECT_EQ(nullptr, info.pszHelpFile);
        EXPECT_EQ(0u, info.dwHelpContext);
        // The title is handed over as task memory, which the caller has to free.
        CoTaskMemFree(info.pszTitle);
    }
    EXPECT_EQ(E_POINTER, makePage(spyEntry(300, 200))->GetPageInfo(nullptr));
}

TEST_F(PropertyPageTest, TheTitleIsTheWholeCatalogueName) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    // Replacing six characters with six keeps the length at 259. The blank inside and the length
    // together catch a title that is cut at a word or squeezed into a shorter buffer.
    std::string name(259, 'n');
    name.replace(0, 6, "Grand ");
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", name.c_str());
    PROPPAGEINFO info = {};
    ASSERT_EQ(S_OK, makePage(entry)->GetPageInfo(&info));
    ASSERT_NE(nullptr, info.pszTitle);
    char title[300] = {};
    WideCharToMultiByte(CP_ACP, 0, info.pszTitle, -1, title, sizeof title, nullptr, nullptr);
    EXPECT_EQ(name, title);
    CoTaskMemFree(info.pszTitle);
}

TEST_F(PropertyPageTest, AnswersOnlyItsOwnFacesAndTheDirtyFlagLastsUntilApply) {
    AdapterPropertyPage* page = makePage(spyEntry(300, 200));
    void* face = nullptr;
    EXPECT_EQ(E_NOINTERFACE, page->QueryInterface(ambrelink::IID_IAdapterPageLink, &face));
    EXPECT_EQ(nullptr, face);
    EXPECT_EQ(E_POINTER, page->QueryInterface(IID_IPropertyPage, nullptr));
    ASSERT_EQ(S_OK, page->QueryInterface(IID_IUnknown, &face));
    // A successful QueryInterface added a reference; dropping it leaves the page with the one held
    // in pages.
    static_cast<IUnknown*>(face)->Release();

    // A new page starts out dirty: S_OK means dirty here, and S_FALSE after Apply means there is
    // nothing left to apply.
    EXPECT_EQ(S_OK, page->IsPageDirty());
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    EXPECT_EQ(E_NOTIMPL, page->Help(OLESTR("x")));
    MSG message = {};
    EXPECT_EQ(E_NOTIMPL, page->TranslateAccelerator(&message));
    // The page has not been activated, so Show and Move have to succeed without a panel to act on.
    EXPECT_EQ(S_OK, page->Show(SW_HIDE));
    RECT elsewhere = {50, 50, 90, 90};
    EXPECT_EQ(S_OK, page->Move(&elsewhere));
}

TEST_F(PropertyPageTest, BindsThroughTheFiltersPageLinkAndLetsGoOfItAgain) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    MadeFilter filter(entry);
    ASSERT_TRUE(filter.made());
    AdapterPropertyPage* page = makePage(entry);
    // Measured before binding, so references the filter already has drop out of the later
    // comparisons.
    const ULONG unbound = referencesOf(filter.base);

    // Two different null cases: no array at all, and an array whose one element is null.
    IUnknown* none[] = {nullptr};
    EXPECT_EQ(E_POINTER, page->SetObjects(1, nullptr));
    EXPECT_EQ(E_POINTER, page->SetObjects(1, none));
    bind(page, filter);
    EXPECT_EQ(filter.filter, page->filter);
    EXPECT_EQ(page, filter->attachedPage);
    // Binding costs the filter exactly one reference, which the unbinding below has to give back.
    EXPECT_EQ(unbound + 1, referencesOf(filter.base));

    // An object without the page link leaves the binding as it was.
    IUnknown* stranger[] = {static_cast<IPropertyPage*>(makePage(entry))};
    // The stranger is another page, which does not answer IID_IAdapterPageLink. The refusal must
    // come before the old filter is dropped.
    EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, stranger));
    EXPECT_EQ(filter.filter, page->filter);

    // A count of zero unbinds, and the array may then be null.
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(nullptr, page->filter);
    EXPECT_EQ(nullptr, filter->attachedPage);
    EXPECT_EQ(unbound, referencesOf(filter.base));
}

TEST_F(PropertyPageTest, ActivationPutsThePanelOnTopAndTheEditorBelowIt) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    MadeFilter filter(entry);
    AdapterPropertyPage* page = makePage(entry);
    bind(page, filter);
    // Only the corner of this 390x280 area matters, since the sizes come from the entry. The panel
    // takes 300x30 at 10,20, so the editor starts at y 20 + 30 = 50.
    RECT area = {10, 20, 400, 300};
    ASSERT_EQ(S_OK, page->Activate(parent, &area, TRUE));
    EXPECT_TRUE(placedAt(page->panel, parent, 10, 20, 300, 30));
    EXPECT_EQ("PanelClass", testing_support::classOf(page->panel));
    EXPECT_EQ("panel", testing_support::textOf(page->panel));
    EXPECT_EQ(page, ambrelink::pageOfPanel(page->panel));
    HWND frame = filter->host->editorFrameWindow();
    EXPECT_TRUE(placedAt(frame, parent, 10, 50, 300, 200));
    EXPECT_TRUE(filter->host->isEditorOpen());

    // Copied because Deactivate clears page->panel, and the old handle is needed to prove that the
    // window is gone.
    HWND panel = page->panel;
    ASSERT_EQ(S_OK, page->Deactivate());
    EXPECT_FALSE(IsWindow(panel));
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(filter->host->isEditorOpen());
    EXPECT_EQ(nullptr, page->panel);
}

TEST_F(PropertyPageTest, AnUnboundPageShowsOnlyThePanel) {
    AdapterPropertyPage* page = makePage(spyEntry(300, 200));
    activate(page);
    EXPECT_TRUE(placedAt(page->panel, parent, 0, 0, 300, 30));
    // This search covers direct children of parent only.
    EXPECT_EQ(nullptr, FindWindowExA(parent, nullptr, "VSTPWindowClass", nullptr));
    page->Deactivate();
}

// A host that lets go of the filter, or of the page, while the page is
// active leaves no window behind that still points at either.
TEST_F(PropertyPageTest, LettingGoWhileActiveClosesWhatShowsTheFilter) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    MadeFilter filter(entry);
    {
        AdapterPropertyPage* page = makePage(entry);
        bind(page, filter);
        activate(page);
        HWND panel = page->panel;
        // Unbinding without a Deactivate first must itself close the panel and the editor.
        EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
        EXPECT_FALSE(IsWindow(panel));
        EXPECT_FALSE(filter->host->isEditorOpen());
    }
    {
        AdapterPropertyPage* page = makePage(entry);
        bind(page, filter);
        activate(page);
        HWND panel = page->panel;
        // This drops the last reference, so page dangles from here on and only the saved handle
        // and the filter may be examined. The pop keeps TearDown from releasing it a second time.
        pages.back()->Release();  // the page goes while active
        pages.pop_back();
        EXPECT_FALSE(IsWindow(panel));
        EXPECT_FALSE(filter->host->isEditorOpen());
        EXPECT_EQ(nullptr, filter->attachedPage);
    }
}

TEST_F(PropertyPageTest, AnotherFilterWhileActiveIsShownInTheSamePlace) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    MadeFilter first(entry);
    MadeFilter second(entry);
    AdapterPropertyPage* page = makePage(entry);
    bind(page, first);
    activate(page);
    HWND oldPanel = page->panel;
    // Binding again with no Deactivate between closes the first filter's windows, lets go of it
    // and opens the second at the place given to activate: panel at 0,0 and editor at 0,30.
    bind(page, second);
    EXPECT_FALSE(IsWindow(oldPanel));
    EXPECT_FALSE(first->host->isEditorOpen());
    EXPECT_EQ(nullptr, first->attachedPage);
    EXPECT_TRUE(second->host->isEditorOpen());
    EXPECT_TRUE(placedAt(page->panel, parent, 0, 0, 300, 30));
    EXPECT_TRUE(placedAt(second->host->editorFrameWindow(), parent, 0, 30, 300, 200));
    // Closes the windows while both filters still exist; the page itself lives on until TearDown,
    // after these locals are gone.
    page->Deactivate();
}

// What a page leaves in its host's window after a hundred rounds of being
// made, bound, shown, painted, hidden and released, on a plug-in with an
// editor of its own and on one without.
TEST_F(PropertyPageTest, AHundredRoundsLeaveNoWindowGdiObjectWindowClassOrTimerBehind) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    // The spy is configured before each filter is made, so that the first has an editor and the
    // second has none.
    spy.configure("params=3 editor=1");
    MadeFilter withEditor(entry);
    spy.configure("params=3 editor=0");
    MadeFilter withoutEditor(entry);
    // Counts how many of the two classes are registered for this module, from 0 to 2.
    auto classesRegistered = [] {
        int count = 0;
        for (const char* name : {"VSTPWindowClass", "TmpWindowClass"}) {
            WNDCLASSA found = {};
            count += GetClassInfoA(GetModuleHandleA(nullptr), name, &found) ? 1 : 0;
        }
        return count;
    };
    auto round = [&](MadeFilter& filter) {
        AdapterPropertyPage* page = makePage(entry);
        bind(page, filter);
        activate(page);
        // RDW_UPDATENOW has the painting done before the call returns, so each round really runs
        // the drawing code.
        RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pump(5);
        page->Deactivate();
        page->SetObjects(0, nullptr);
        pages.back()->Release();
        pages.pop_back();
    };
    // One round of each kind runs before the baselines are taken, so objects that are created once
    // and then kept do not look like leaks.
    round(withEditor);
    round(withoutEditor);
    const int gdiBefore = testing_support::countGdiObjects();
    const auto timersBefore = testing_support::timersFiringWithin(200);
    // Even rounds use the filter with an editor and odd ones the other, 50 times each.
    for (int i = 0; i < 100; ++i) round(i % 2 ? withoutEditor : withEditor);
    EXPECT_EQ(0, testing_support::countDescendants(parent));
    EXPECT_EQ(gdiBefore, testing_support::countGdiObjects());
    // Windows and classes are compared with zero, not with a baseline: the last page to go has to
    // take the class registrations with it.
    EXPECT_EQ(0, classesRegistered());
    EXPECT_EQ(0, ambrelink::frameClassUsers());
    EXPECT_EQ(timersBefore, testing_support::timersFiringWithin(200));
    EXPECT_EQ(nullptr, withEditor->attachedPage);
}

TEST_F(PropertyPageTest, PagesCountAmongTheLibrarysLiveObjects) {
    // Compared as a difference, because other objects may already be counted.
    const LONG before = ambrelink::liveObjectCount;
    AdapterPropertyPage* page = makePage(spyEntry(300, 200));
    EXPECT_EQ(before + 1, ambrelink::liveObjectCount);
    (void)page;
    pages.back()->Release();
    pages.pop_back();
    EXPECT_EQ(before, ambrelink::liveObjectCount);
}

TEST_F(PropertyPageTest, AnAggregatedPageHandsItsOuterObjectTheInnerUnknownOnly) {
    ambrelink::PluginEntry entry = spyEntry(300, 200);
    IUnknown* outer = static_cast<IPropertyPage*>(makePage(entry));  // any object will do as the outer one
    void* object = nullptr;
    // Under COM's aggregation rule an outer object may ask only for IID_IUnknown at creation.
    // Asking for IID_IPropertyPage along with an outer one is therefore refused, and no object
    // comes back.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, ambrelink::createPropertyPage(entry.FullName, &entry.clsidProps, 300, 200, outer,
                                                                   IID_IPropertyPage, &object));
    EXPECT_EQ(nullptr, object);
}

}  // namespace
