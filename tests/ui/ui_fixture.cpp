/*
 * Supplies window tests with a parent window, pages, message pumping and a simulated user. SetUp
 * builds the surroundings and TearDown undoes them, releasing the pages that makePage stored in
 * the shared list. A test typically makes a page, binds it to a filter and activates it in the
 * parent. For menus and dialogs, whatOpens runs an action alongside a watcher that records what
 * appeared, lets the test answer it and closes what is left.
 */
#include "ui_fixture.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "catalog/library_resources.h"
#include "catalog/library_state.h"
#include "filter/adapter_filter.h"
#include "ui/panel_resources.h"
#include "test_paths.h"

namespace ui_testing {

using ambrelink::AdapterPropertyPage;
using ambrelink::PluginEntry;

namespace {

constexpr char parentClassName[] = "AmbrelinkUiTestParent";
constexpr DWORD openLimitMilliseconds = 5000;
// How long a click that opens nothing is given to open something anyway.
constexpr DWORD nothingOpensMilliseconds = 300;

void registerParentClass() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = parentClassName;
    RegisterClassA(&windowClass);
}

// A visible popup menu or dialog of this process.
HWND openedWindow(Opened::Kind& kind) {
    // Class #32768 is the system's popup menu and #32770 its dialog. Each call looks without
    // waiting, since whatOpens does the polling, and kind stays untouched when neither is found.
    if (HWND menu = testing_support::waitForWindow("#32768", 0)) {
        kind = Opened::Kind::menu;
        return menu;
    }
    if (HWND dialog = testing_support::waitForWindow("#32770", 0)) {
        kind = Opened::Kind::dialog;
        return dialog;
    }
    return nullptr;
}

// The list is the library's own object, handed out read-only; a test swaps
// its contents for a while and puts them back.
ambrelink::MidiInputNames& libraryMidiNames() {
    return const_cast<ambrelink::MidiInputNames&>(ambrelink::midiInputNames());
}

}  // namespace

MidiDevices::MidiDevices(std::initializer_list<const char*> names) {
    saved = libraryMidiNames();
    // At least one zeroed row is allocated, so an empty list still has valid storage behind a
    // count of 0.
    storage = new char[names.size() ? names.size() : 1][ambrelink::midiInputNameBytes]();
    UINT device = 0;
    for (const char* name : names) std::snprintf(storage[device++], ambrelink::midiInputNameBytes, "%s", name);
    libraryMidiNames().names = storage;
    libraryMidiNames().count = device;
}

MidiDevices::~MidiDevices() {
    // The saved list goes back before the storage is freed, so the library is not left pointing at
    // deleted names.
    libraryMidiNames() = saved;
    delete[] storage;
}

PluginEntry spyEntry(int editorWidth, int editorHeight) {
    PluginEntry entry = filter_testing::entryForPlugin("spy");
    std::snprintf(entry.FullName, sizeof entry.FullName, "%s", "Spy Under Test");
    entry.cxEditor = editorWidth;
    entry.cyEditor = editorHeight;
    return entry;
}

void UiTest::SetUp() {
    ASSERT_TRUE(spy.ready());
    CoInitialize(nullptr);
    // The test program carries the library's resources.
    ambrelink::moduleInstance = GetModuleHandleA(nullptr);
    ambrelink::panelResources();
    registerParentClass();
    // A popup without border or caption at 0,0 has a client area of the full 640x480.
    // WS_CLIPCHILDREN keeps its background from being painted over the page's windows.
    parent = CreateWindowExA(0, parentClassName, "UI test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, parent);
    pump();
}

void UiTest::TearDown() {
    // Pages go first, while the parent still exists for an active one to close its windows in. The
    // class can be unregistered only once its window is destroyed, and COM is shut down after the
    // pages are released.
    for (IPropertyPage* page : pages) page->Release();
    pages.clear();
    if (parent) DestroyWindow(parent);
    ambrelink::releasePanelResources();
    UnregisterClassA(parentClassName, GetModuleHandleA(nullptr));
    CoUninitialize();
}

// The reference belongs to pages and the returned pointer is borrowed. A failed creation is
// recorded as a test failure and yields null.
AdapterPropertyPage* UiTest::makePage(const PluginEntry& entry) {
    void* object = nullptr;
    EXPECT_EQ(S_OK, ambrelink::createPropertyPage(entry.FullName, &entry.clsidProps, entry.cxEditor,
                                                  entry.cyEditor, nullptr, IID_IPropertyPage, &object));
    auto* face = static_cast<IPropertyPage*>(object);
    if (!face) return nullptr;
    pages.push_back(face);
    return static_cast<AdapterPropertyPage*>(face);
}

void UiTest::bind(AdapterPropertyPage* page, filter_testing::MadeFilter& filter) {
    IUnknown* objects[] = {filter.base};
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(S_OK, page->SetObjects(1, objects));
}

void UiTest::activate(AdapterPropertyPage* page) {
    RECT area = {0, 0, 600, 400};
    ASSERT_EQ(S_OK, page->Activate(parent, &area, TRUE));
    pump();
}

void UiTest::pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // Runs at least once. With 0 milliseconds the inner loop stops after its first message, so
    // pump(0) handles one at most. The unsigned subtraction stays right when the tick count wraps.
    do {
        MSG message;
        // The time bounds the draining too: while another thread keeps
        // invalidating a window, a new WM_PAINT is always waiting.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            if (GetTickCount() - start >= milliseconds) break;
        }
        Sleep(5);
    } while (GetTickCount() - start < milliseconds);
}

Opened whatOpens(const std::function<void()>& action, const Answer& answer) {
    Opened seen;
    std::atomic<bool> actionDone{false};
    testing_support::asUser(
        [&] {
            HWND window = nullptr;
            DWORD doneSince = 0;
            for (DWORD waited = 0; waited < openLimitMilliseconds; waited += 10) {
                window = openedWindow(seen.kind);
                if (window) break;
                if (actionDone) {
                    // Zero means the action has not been seen to finish, hence the + 1. If it is
                    // first seen done at waited 0, doneSince is 1 and the watcher gives up at
                    // waited 300.
                    if (doneSince == 0) doneSince = waited + 1;
                    if (waited + 1 - doneSince >= nothingOpensMilliseconds) return;
                }
                Sleep(10);
            }
            if (!window) return;
            if (seen.kind == Opened::Kind::menu) {
                Sleep(50);
                seen.menu = testing_support::readMenu(window);
            } else {
                Sleep(100);  // until its WM_INITDIALOG has run
                seen.caption = testing_support::textOf(window);
            }
            // Read before answer runs, because the answer may close the window.
            seen.owner = GetWindow(window, GW_OWNER);
            if (answer) answer(window, seen);
            if (!IsWindow(window)) return;
            // With no answer the window is closed at once; otherwise it has 300 milliseconds to go
            // by itself. A menu or modal dialog left open would keep the action from returning.
            if (!answer || testing_support::waitUntilGone(window, 300) == false) {
                if (seen.kind == Opened::Kind::menu)
                    testing_support::dismissMenu(window);
                else
                    testing_support::clickButton(window, IDOK);
            }
            testing_support::waitUntilGone(window);
        },
        [&] {
            action();
            // Set only when the action returns, so while a menu or modal dialog holds it, the
            // short wait for nothing to open does not start.
            actionDone = true;
        });
    return seen;
}

void click(HWND window, UINT message, int x, int y) { testing_support::mouseAt(window, message, x, y); }

}  // namespace ui_testing
