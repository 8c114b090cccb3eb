// The property page as a host shows it: the catalogued filter made through
// COM, and the page opened with OleCreatePropertyFrame on it. A second
// thread acts as the user on the real windows, and what it sees and does is
// checked against the plug-in (the spy's log) and the filter.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>
#include <objbase.h>
#include <olectl.h>
#include "compat/media_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "registry_catalogue.h"
#include "spy_log.h"
#include "test_paths.h"
#include "window_watch.h"

namespace {

using namespace testing_support;

// The three class identifiers of these tests differ in their last byte alone: 1 for the filter, 2
// for its page, 3 for the blank page further down.
constexpr GUID spyFilterClass = {0x7C0E1A10, 0x5D6B, 0x4F43, {0x9A, 0x11, 0x20, 0x4E, 0x61, 0x70, 0x00, 0x01}};
constexpr GUID spyPageClass = {0x7C0E1A10, 0x5D6B, 0x4F43, {0x9A, 0x11, 0x20, 0x4E, 0x61, 0x70, 0x00, 0x02}};
// Serves as the catalogued name and as the frame's caption. It is an array and not a pointer, so
// sizeof gives its length with the terminator.
constexpr char pageName[] = "Spy Page Test";
// The identifier of IMediaParams, the interface through which a host reads and sets parameters.
constexpr GUID mediaParamsId = {0x6D6CBB61, 0xA223, 0x44AA, {0x84, 0x2F, 0xA2, 0xF0, 0x67, 0x50, 0xBE, 0x6E}};

// COM finds the classes where registration would have put them.
class ClassKeys {
public:
    // Writes the product library's path as the in-process server of the class, which is where
    // CoCreateInstance looks for it. The key is remembered for the destructor.
    void add(const GUID& id) {
        const std::string path = "Software\\Classes\\CLSID\\" + classIdText(id);
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, (path + "\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        const std::string library = productLibraryPath();
        // The size of a REG_SZ value includes its terminator, hence the one added here and the 5
        // for "Both" below.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                       static_cast<DWORD>(library.size() + 1));
        // "Both" lets COM create the object directly in the calling apartment, whichever kind it
        // is, with no proxy between the test and the filter.
        RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Both"), 5);
        RegCloseKey(key);
        paths.push_back(path);
    }
    // The whole tree is deleted because each class key has InprocServer32 under it, and a plain
    // key deletion fails on a key with subkeys.
    ~ClassKeys() {
        for (const std::string& path : paths) RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    }

private:
    std::vector<std::string> paths;
};

// Carries the wanted class into the enumeration callback and the window it finds back out.
struct DescendantSearch {
    const char* className;
    HWND found;
};

// Returning TRUE goes on to the next window and FALSE ends the enumeration, so the first match is
// the one kept.
BOOL CALLBACK matchDescendant(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DescendantSearch*>(param);
    if (classOf(window) != search->className) return TRUE;
    search->found = window;
    return FALSE;
}

// EnumChildWindows visits children of children too, so a window nested deep in the frame is found
// from the frame itself. The result is null when no window has the class.
HWND findDescendant(HWND root, const char* className) {
    DescendantSearch search{className, nullptr};
    EnumChildWindows(root, matchDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Turns a window's screen rectangle into the coordinates of `parent`, so that siblings can be
// compared edge by edge. The RECT is passed as its two corner points, hence the count of 2.
RECT placeIn(HWND window, HWND parent) {
    RECT area = {};
    GetWindowRect(window, &area);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

// The panel's program-name field as it looks holding `text`: the field's
// bitmap from the library's resources, and the panel's font (Arial, 12 by
// 5 pixels, weight 1) in black at 4, 2.
Pixels nameFieldWith(const char* text) {
    // GetModuleHandleA only finds a library that is already loaded, so this is called while a page
    // is open.
    HMODULE library = GetModuleHandleA(productLibraryPath().c_str());
    HBITMAP field = LoadBitmapA(library, MAKEINTRESOURCEA(167));
    HFONT font = CreateFontA(12, 5, 0, 0, 1, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
    Pixels pixels = render(200, 14, [&](HDC dc) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, field);
        BitBlt(dc, 0, 0, 200, 14, memory, 0, 0, SRCCOPY);
        // The bitmap, and below it the font, are taken out of their device contexts before they
        // are deleted, since DeleteObject fails on an object that is still selected.
        SelectObject(memory, previous);
        DeleteDC(memory);
        HGDIOBJ previousFont = SelectObject(dc, font);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 4, 2, text, static_cast<int>(std::strlen(text)));
        SelectObject(dc, previousFont);
    });
    DeleteObject(font);
    DeleteObject(field);
    return pixels;
}

// Forces a repaint and captures the field at the same 200 by 14 pixels nameFieldWith renders, so
// the two pictures can be compared directly.
Pixels nameFieldShown(HWND panel) {
    RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Sleep(100);
    return capture(panel, RECT{40, 0, 240, 14});
}

// The spy that a bridge process loads shares its settings and log with the
// one this program reads, through a file (spy_shared_state.h); set before
// the spy is first loaded here.
const bool spySharedAcrossProcesses = [] {
    const std::string path = newBuildFile("tests/ui/spy-shared");
    SetEnvironmentVariableA("AMBRELINK_SPY_SHARED", path.c_str());
    _putenv_s("AMBRELINK_SPY_SHARED", path.c_str());
    return true;
}();

void saveScreenshotIfAsked(HWND frame, const char* name, bool asOnScreen = false) {
    if (const char* folder = std::getenv("AMBRELINK_SCREENSHOTS")) {
        EXPECT_TRUE(saveScreenshot(frame, std::string(folder) + "\\" + name + ".bmp", asOnScreen));
    }
}

// A window class belongs to the module that registered it, so both the product library and the spy
// plug-in are asked.
bool classRegistered(const char* name) {
    WNDCLASSA found = {};
    return GetClassInfoA(GetModuleHandleA(productLibraryPath().c_str()), name, &found) ||
           GetClassInfoA(GetModuleHandleA(pluginPath("spy").c_str()), name, &found);
}

class PropertyFrame : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_TRUE(spy.ready());
        catalogue.createEmptyKey();
    }
    // The remembered folder is removed so that it can't reach the next test. The filter has to be
    // released before COM is asked to unload unused libraries, and both have to happen before
    // CoUninitialize.
    void TearDown() override {
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink", "BankPath");
        if (filter) filter->Release();
        filter = nullptr;
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // The spy as this filter's plug-in; `bridged` puts it in a bridge
    // process: the other width's build of it where there is one.
    void catalogueSpy(const std::string& settings, int width, int height, bool bridged = false) {
        spy.configure(settings);
        std::string path = spy.path;
#ifdef AMBRELINK_OTHER_WIDTH_DIR
        if (bridged) path = otherWidthPluginPath("spy");
#endif
        catalogue.add({"SpyPage", classIdText(spyFilterClass), classIdText(spyPageClass), pageName, path});
        if (bridged) catalogue.setNumber("SpyPage", "bridge", 1);
        catalogue.setNumber("SpyPage", "cxEditor", static_cast<DWORD>(width));
        catalogue.setNumber("SpyPage", "cyEditor", static_cast<DWORD>(height));
        catalogue.setNumber("SpyPage", "defMidiPort", static_cast<DWORD>(-1));
        classes.add(spyFilterClass);
        classes.add(spyPageClass);
    }

    // The one reference taken here is held in `filter` and released by TearDown, unless a test
    // lets go of it first and sets it to null.
    void makeFilter() {
        ASSERT_EQ(S_OK, CoCreateInstance(spyFilterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         reinterpret_cast<void**>(&filter)));
    }

    // A parameter as the host sees it, through the filter's IMediaParams.
    float hostParameter(DWORD index) {
        IMediaParams* params = nullptr;
        EXPECT_EQ(S_OK, filter->QueryInterface(mediaParamsId, reinterpret_cast<void**>(&params)));
        // Parameters run from 0 to 1, so -1 can't pass for a real value and the caller's
        // comparison fails as well.
        if (!params) return -1.0f;
        MP_DATA value = -1.0f;
        EXPECT_EQ(S_OK, params->GetParam(index, &value));
        params->Release();
        return value;
    }
    void setHostParameter(DWORD index, float value) {
        IMediaParams* params = nullptr;
        ASSERT_EQ(S_OK, filter->QueryInterface(mediaParamsId, reinterpret_cast<void**>(&params)));
        EXPECT_EQ(S_OK, params->SetParam(index, value));
        params->Release();
    }

    // Opens the page on the filter as a host does and lets `user` act on
    // the frame's window; closes the frame with OK afterwards if the user
    // has not.
    void showPage(const std::function<void(HWND frame, HWND panel)>& user, const CLSID& pageClass = spyPageClass) {
        // A page of another class has no panel. The search for one is then skipped, and `user`
        // gets a null panel.
        const bool ours = IsEqualGUID(pageClass, spyPageClass);
        // Starts as a failure, so the check at the end passes only if OleCreatePropertyFrame ran
        // and returned S_OK.
        HRESULT shown = E_FAIL;
        asUser(
            [&] {
                HWND frame = waitForWindow("#32770", 10000);
                EXPECT_NE(nullptr, frame);
                if (!frame) return;
                HWND panel = nullptr;
                // The frame's window can exist before its page does, so the panel is looked for up
                // to 200 times, 10 milliseconds apart: about two seconds.
                for (int tries = 0; ours && tries < 200 && !panel; ++tries, Sleep(10))
                    panel = findDescendant(frame, "PanelClass");
                EXPECT_EQ(ours, panel != nullptr);
                Sleep(100);  // its first paint
                if (panel || !ours) user(frame, panel);
                // OleCreatePropertyFrame returns only when the frame is closed, so a frame the
                // user left open has to be closed here or the test would wait forever.
                if (IsWindow(frame)) clickButton(frame, IDOK);
                EXPECT_TRUE(waitUntilGone(frame));
            },
            [&] {
                IUnknown* objects[] = {filter};
                CLSID pages[] = {pageClass};
                // Widens the name one character at a time, which is right for plain ASCII. The
                // subtracted 1 leaves out the terminator: 14 bytes, 13 characters.
                const std::wstring caption(pageName, pageName + sizeof pageName - 1);
                shown = OleCreatePropertyFrame(nullptr, 0, 0, caption.c_str(), 1, objects, 1, pages, 0, 0, nullptr);
            });
        EXPECT_EQ(S_OK, shown);
    }

    // Sends the panel a mouse message and lets `answer` act on what it
    // opens: a popup menu, or the dialog with this caption.
    static void openFromPanel(HWND panel, UINT message, int x, int y, const char* dialogCaption,
                              const std::function<void(HWND)>& answer) {
        POINT screen = {x, y};
        ClientToScreen(panel, &screen);
        // The real cursor is put where the message says it is, so code that asks for the cursor's
        // position gets the same point.
        SetCursorPos(screen.x, screen.y);
        // Posted and not sent: the panel's handler runs the menu or dialog until it closes, so
        // SendMessage would not return and nobody would be left to answer it.
        PostMessageA(panel, message, 0, MAKELPARAM(x, y));
        // A null caption stands for a popup menu.
        HWND opened = dialogCaption ? waitForWindow("#32770", 5000, dialogCaption) : waitForMenu();
        ASSERT_NE(nullptr, opened) << "nothing opened at " << x << "," << y;
        if (dialogCaption) Sleep(150);  // its WM_INITDIALOG
        answer(opened);
        // `answer` has to close what was opened, or this wait fails.
        EXPECT_TRUE(waitUntilGone(opened));
        // The chosen command is carried out after the menu or dialog has gone, so the handler gets
        // time to finish before the caller looks at the result.
        Sleep(100);
    }

    // Members are destroyed in reverse order after TearDown, so the registry entries go once the
    // filter has been released, and the spy goes last.
    SpyLog spy;
    RegistryCatalogue catalogue;
    ClassKeys classes;
    IUnknown* filter = nullptr;
};

// The generic editor is drawn in VSTPWindowClass itself; TmpWindowClass appears only around a
// plug-in's own editor, so here it must be missing.
TEST_F(PropertyFrame, APlugInWithoutAnEditorShowsThePanelAndTheGenericEditorBelowIt) {
    catalogueSpy("params=3", 300, 100);
    makeFilter();
    showPage([&](HWND frame, HWND panel) {
        HWND editor = findDescendant(frame, "VSTPWindowClass");
        ASSERT_NE(nullptr, editor);
        EXPECT_EQ(nullptr, findDescendant(frame, "TmpWindowClass"));
        HWND page = GetParent(panel);
        EXPECT_EQ(page, GetParent(editor));
        // Both rectangles are taken relative to the page, their common parent. The panel is 30
        // high and the editor starts at its bottom edge, which makes the page 130 high for an
        // editor of 100.
        const RECT panelArea = placeIn(panel, page);
        const RECT editorArea = placeIn(editor, page);
        EXPECT_EQ(300, panelArea.right - panelArea.left);
        EXPECT_EQ(30, panelArea.bottom - panelArea.top);
        EXPECT_EQ(panelArea.left, editorArea.left);
        EXPECT_EQ(panelArea.bottom, editorArea.top);
        EXPECT_EQ(300, editorArea.right - editorArea.left);
        EXPECT_EQ(100, editorArea.bottom - editorArea.top);
        EXPECT_EQ(nameFieldWith("Spy 0"), nameFieldShown(panel));
        // Values set by the host show in the rows.
        setHostParameter(0, 0.25f);
        setHostParameter(1, 0.5f);
        setHostParameter(2, 0.9f);
        // Time for the rows to repaint. Their values are checked by nothing but the eye, in the
        // screenshot.
        Sleep(200);
        saveScreenshotIfAsked(frame, "page-generic-editor");
    });
}

// The windows are nested: VSTPWindowClass below the panel, TmpWindowClass inside it, and the
// plug-in's own window innermost at the catalogued 320 by 160.
TEST_F(PropertyFrame, APlugInWithAnEditorShowsItsOwnEditorBelowThePanel) {
    catalogueSpy("params=3 editor=1", 320, 160);
    makeFilter();
    showPage([&](HWND frame, HWND panel) {
        HWND own = findDescendant(frame, "AmbrelinkSpyEditor");
        ASSERT_NE(nullptr, own);
        HWND editorParent = GetParent(own);
        EXPECT_EQ("TmpWindowClass", classOf(editorParent));
        EXPECT_EQ("VSTPWindowClass", classOf(GetParent(editorParent)));
        RECT area = {};
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        GetClientRect(own, &area);
        EXPECT_EQ(320, area.right);
        EXPECT_EQ(160, area.bottom);
        const RECT panelArea = placeIn(panel, GetParent(panel));
        const RECT frameArea = placeIn(GetParent(editorParent), GetParent(panel));
        EXPECT_EQ(panelArea.bottom, frameArea.top);
        saveScreenshotIfAsked(frame, "page-plugin-editor");
    });
    // Counted after the frame has closed. The space at the end of the prefix keeps longer numbers
    // that begin with 14 from matching.
    EXPECT_EQ(1u, spy.linesStartingWith("request 14 ").size());  // opened once
    EXPECT_EQ(1u, spy.linesStartingWith("request 15 ").size());  // and closed with the page
}

// A click of the user's mouse at a point of the window: through the
// system's input queue, so that the window under the pointer is activated
// and focused as a real click does it, whichever process owns it.
void clickAsUser(HWND window, int x, int y) {
    POINT at = {x, y};
    ClientToScreen(window, &at);
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    inputs[0].mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, inputs, sizeof(INPUT));
}

// The window with the keyboard focus on the thread of this one.
HWND focusOn(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

TEST_F(PropertyFrame, ABridgedPlugInsEditorShowsBelowThePanelFromItsOwnProcess) {
    catalogueSpy("params=3 editor=1", 320, 160, true);
    makeFilter();
    showPage([&](HWND frame, HWND panel) {
        // Inside the page, or (under Wine) inside the bridge's popup over it.
        auto findEditor = [&]() -> HWND {
            if (HWND inside = findDescendant(frame, "AmbrelinkSpyEditor")) return inside;
            HWND popup = FindWindowExA(nullptr, nullptr, "AmbrelinkBridgeEditor", nullptr);
            return popup ? findDescendant(popup, "AmbrelinkSpyEditor") : nullptr;
        };
        HWND own = nullptr;
        for (int tries = 0; tries < 300 && !own; ++tries, Sleep(10)) own = findEditor();
        ASSERT_NE(nullptr, own);
        // The plug-in's window and the bridge's around it belong to the
        // bridge; the editor parent and the frame to the host, as in process.
        HWND bridgeWindow = GetParent(own);
        EXPECT_EQ("AmbrelinkBridgeEditor", classOf(bridgeWindow));
        HWND editorParent = findDescendant(frame, "TmpWindowClass");
        ASSERT_NE(nullptr, editorParent);
        EXPECT_EQ("VSTPWindowClass", classOf(GetParent(editorParent)));
        if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
            // Wine draws no child window of another process: the bridge's
            // window is a popup of the page's frame, kept over the editor parent.
            EXPECT_EQ(frame, GetWindow(bridgeWindow, GW_OWNER));
            RECT over = {}, under = {};
            GetWindowRect(bridgeWindow, &over);
            GetWindowRect(editorParent, &under);
            EXPECT_EQ(under.left, over.left);
            EXPECT_EQ(under.top, over.top);
            EXPECT_EQ(under.right, over.right);
            EXPECT_EQ(under.bottom, over.bottom);
        } else {
            EXPECT_EQ(editorParent, GetParent(bridgeWindow));
        }
        DWORD editorProcess = 0, hostProcess = 0;
        GetWindowThreadProcessId(own, &editorProcess);
        GetWindowThreadProcessId(editorParent, &hostProcess);
        EXPECT_EQ(GetCurrentProcessId(), hostProcess);
        EXPECT_NE(hostProcess, editorProcess);
        RECT area = {};
        GetClientRect(own, &area);
        EXPECT_EQ(320, area.right);
        EXPECT_EQ(160, area.bottom);
        // It is what the user sees and clicks there, over the page (the
        // page's frame may come to the front after the editor opened).
        POINT inEditor = {20, 20};
        ClientToScreen(own, &inEditor);
        HWND seen = nullptr;
        for (int tries = 0; tries < 100 && seen != own; ++tries, Sleep(10)) seen = WindowFromPoint(inEditor);
        EXPECT_EQ(own, seen) << "the window there is " << (seen ? classOf(seen) : "none");
        // A click in the editor gives it the keyboard focus, as in process:
        // the keys typed next go to the plug-in's window in the bridge.
        clickAsUser(own, 20, 20);
        HWND focused = nullptr;
        for (int tries = 0; tries < 300 && focused != own; ++tries, Sleep(10)) focused = focusOn(own);
        EXPECT_EQ(own, focused) << "the focus is on " << (focused ? classOf(focused) : "no window");
        saveScreenshotIfAsked(frame, "page-bridged-plugin-editor", true);
    });
    EXPECT_EQ(1u, spy.linesStartingWith("request 14 ").size());  // opened once
    EXPECT_EQ(1u, spy.linesStartingWith("request 15 ").size());  // and closed with the page
}

TEST_F(PropertyFrame, ClicksOnThePanelOpenItsMenusAndDialogs) {
    catalogueSpy("programs=3", 300, 100);
    makeFilter();
    // Filled in the order of the clicks and compared as a whole at the end, so a menu that opens
    // in the wrong place shows up as well as one with the wrong items.
    std::vector<std::string> seen;
    showPage([&](HWND, HWND panel) {
        // Notes the first and last item of a menu and closes it without choosing. A menu with a
        // single item gives the same text twice, as in "(none) .. (none)".
        auto firstItems = [&](HWND menu) {
            const std::vector<MenuItemSeen> items = readMenu(menu);
            seen.push_back(items.empty() ? "(empty)" : items.front().text + " .. " + items.back().text);
            dismissMenu(menu);
        };
        openFromPanel(panel, WM_LBUTTONUP, 10, 10, "About", [&](HWND about) {
            seen.push_back(textOf(about));
            clickButton(about, IDOK);
        });
        openFromPanel(panel, WM_LBUTTONUP, 60, 22, nullptr, firstItems);
        openFromPanel(panel, WM_LBUTTONUP, 150, 22, nullptr, firstItems);
        openFromPanel(panel, WM_LBUTTONUP, 225, 22, nullptr, firstItems);
        openFromPanel(panel, WM_RBUTTONDOWN, 100, 5, nullptr, firstItems);
        openFromPanel(panel, WM_LBUTTONDBLCLK, 100, 5, "Program name", [&](HWND dialog) {
            seen.push_back(textOf(dialog));
            clickButton(dialog, IDOK);
        });
    });
    const std::vector<std::string> expected = {"About", "Load Preset... .. Save Bank...", "(none) .. (none)",
                                               "1 .. 16", "Spy 0 .. Spy 2", "Program name"};
    EXPECT_EQ(expected, seen);
}

TEST_F(PropertyFrame, AProgramChosenInTheListBecomesCurrentAndShowsInThePanel) {
    catalogueSpy("programs=3", 300, 100);
    makeFilter();
    showPage([&](HWND, HWND panel) {
        // Cleared once the page is open, so a program request made while opening it can't satisfy
        // the check below.
        spy.clearLog();
        // Items are counted from 0, so 2 is the third program, "Spy 2".
        openFromPanel(panel, WM_RBUTTONDOWN, 100, 5, nullptr, [](HWND menu) { chooseMenuItem(menu, {2}); });
        EXPECT_EQ(nameFieldWith("Spy 2"), nameFieldShown(panel));
    });
    EXPECT_FALSE(spy.linesStartingWith("request 2 2 2 ").empty());  // effSetProgram 2
}

TEST_F(PropertyFrame, ANameTypedIntoTheProgramNameDialogIsTheProgramsNameAfterwards) {
    catalogueSpy("programs=3", 300, 100);
    makeFilter();
    showPage([&](HWND, HWND panel) {
        openFromPanel(panel, WM_LBUTTONDBLCLK, 100, 5, "Program name", [](HWND dialog) {
            // The dialog must start with the current name; 1002 is its edit control.
            EXPECT_EQ("Spy 0", controlText(dialog, 1002));
            setControlText(dialog, 1002, "Warm Room");
            clickButton(dialog, IDOK);
        });
        EXPECT_EQ(nameFieldWith("Warm Room"), nameFieldShown(panel));
    });
    // The log is not cleared in this test, so the typed name must be the only one the plug-in was
    // given since it was loaded, and given once.
    EXPECT_EQ(std::vector<std::string>{"name Warm Room"}, spy.linesStartingWith("name "));
}

TEST_F(PropertyFrame, DraggingAGenericEditorRowChangesItsParameter) {
    catalogueSpy("params=3", 300, 100);
    makeFilter();
    // Cleared before the page opens, so the loop below also shows that opening the page sets no
    // parameter other than the dragged one.
    spy.clearLog();
    showPage([&](HWND frame, HWND) {
        HWND editor = findDescendant(frame, "VSTPWindowClass");
        ASSERT_NE(nullptr, editor);
        // Row 1 from 0 by 40 pixels to the right: 0.2.
        mouseAt(editor, WM_LBUTTONDOWN, 100, 30);
        mouseAt(editor, WM_MOUSEMOVE, 120, 30);
        mouseAt(editor, WM_MOUSEMOVE, 140, 30);
        mouseAt(editor, WM_LBUTTONUP, 140, 30);
    });
    // Each mouse move hands the plug-in the row's value, also a move of no
    // distance (moving the cursor there gives one of its own).
    const std::vector<std::string> set = spy.linesStartingWith("setParameter ");
    ASSERT_FALSE(set.empty());
    // A search backwards from position 0 can match only there, so a result of 0 means the line
    // starts with this text.
    for (const std::string& line : set) EXPECT_EQ(0u, line.rfind("setParameter 1 ", 0)) << line;
    // Half the way, 20 pixels, gives 0.1, so the value follows the mouse during the drag and does
    // not wait for the release.
    EXPECT_NE(set.end(), std::find(set.begin(), set.end(), "setParameter 1 0.1"));
    EXPECT_EQ("setParameter 1 0.2", set.back());
    EXPECT_FLOAT_EQ(0.2f, hostParameter(1));
}

TEST_F(PropertyFrame, PresetFilesAreSavedThroughTheToolsMenuAndTheFolderIsRememberedAcrossPages) {
    catalogueSpy("params=2", 300, 100);
    makeFilter();
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // The process number in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::string folder = std::string(temp) + "frame" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    // Item 0 loads a preset and item 1 saves one. The file dialog is answered inside the menu's
    // answer, because openFromPanel returns only after that has run.
    auto throughTools = [&](HWND panel, int item, const std::function<void(HWND)>& answer) {
        openFromPanel(panel, WM_LBUTTONUP, 60, 22, nullptr, [&](HWND menu) {
            chooseMenuItem(menu, {item});
            HWND dialog = waitForWindow("#32770", 5000, item == 1 ? "Save settings as..." : "Load VST Preset...");
            ASSERT_NE(nullptr, dialog);
            Sleep(150);
            answer(dialog);
        });
    };
    showPage([&](HWND, HWND panel) {
        throughTools(panel, 1, [&](HWND dialog) {
            // Typed without an extension; the page adds ".fxp", as the check for the file below
            // shows.
            const std::string name = folder + "\\saved";
            SendMessageA(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(name.c_str()));
            clickButton(dialog, IDOK);
            EXPECT_TRUE(waitUntilGone(dialog));
        });
    });
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "\\saved.fxp").c_str()));
    // Another page opens its file dialogs in that folder.
    std::string opened;
    showPage([&](HWND, HWND panel) {
        throughTools(panel, 0, [&](HWND dialog) {
            char shown[MAX_PATH] = {};
            // The folder can be asked for only while the dialog is up, so it is copied out before
            // Cancel is clicked.
            SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof shown, reinterpret_cast<LPARAM>(shown));
            opened = shown;
            clickButton(dialog, IDCANCEL);
            EXPECT_TRUE(waitUntilGone(dialog));
        });
    });
    EXPECT_EQ(folder, opened);
}

// Presets and banks saved and loaded again through the Tools menu's file
// dialogs; a file for another plug-in is refused with its message, owned by
// the page's frame, and changes nothing.
TEST_F(PropertyFrame, PresetsAndBanksRoundTripThroughTheToolsMenuAndARefusedFileChangesNothing) {
    // Two parameters and two programs: a preset then holds two values, which fixes the file length
    // checked further down.
    catalogueSpy("params=2 programs=2", 300, 100);
    makeFilter();
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "roundtrip" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    // Indexed by the item's place in the Tools menu. Both save dialogs have the same caption, so
    // items 1 and 3 share a title.
    const char* titles[] = {"Load VST Preset...", "Save settings as...", "Load VST Bank...", "Save settings as..."};
    // Tools menu item, then the file name typed into its dialog; returns
    // the caption and text of a message that followed (empty for none).
    auto tools = [&](HWND panel, int item, const std::string& name) {
        std::string message;
        openFromPanel(panel, WM_LBUTTONUP, 60, 22, nullptr, [&](HWND menu) {
            chooseMenuItem(menu, {item});
            HWND dialog = waitForWindow("#32770", 5000, titles[item]);
            ASSERT_NE(nullptr, dialog);
            Sleep(150);
            const std::string path = folder + "\\" + name;
            SendMessageA(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(path.c_str()));
            clickButton(dialog, IDOK);
            EXPECT_TRUE(waitUntilGone(dialog));
            // A message is given 700 milliseconds to appear, so each call that succeeds takes at
            // least that long and returns an empty text.
            if (HWND box = waitForWindow("#32770", 700, "Ambrelink Error")) {
                Sleep(150);
                // The icon of a message box is a Static control too, but without text, so only one
                // that has text is taken as the message.
                for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                    if (classOf(child) == "Static" && !textOf(child).empty()) message = textOf(child);
                EXPECT_EQ(GetAncestor(GetParent(panel), GA_ROOT), GetWindow(box, GW_OWNER));
                clickButton(box, IDOK);
                EXPECT_TRUE(waitUntilGone(box));
            }
        });
        return message;
    };
    showPage([&](HWND, HWND panel) {
        setHostParameter(0, 0.25f);
        EXPECT_EQ("", tools(panel, 1, "kept"));  // Save Preset...
        EXPECT_EQ("", tools(panel, 3, "all"));   // Save Bank...
        // The value is moved away from the saved 0.25 before each load, to 0.75 and then to 0.5;
        // otherwise a load that did nothing would pass.
        setHostParameter(0, 0.75f);
        EXPECT_EQ("", tools(panel, 0, "kept.fxp"));  // Load Preset...
        EXPECT_FLOAT_EQ(0.25f, hostParameter(0));
        setHostParameter(0, 0.5f);
        EXPECT_EQ("", tools(panel, 2, "all.fxb"));  // Load Bank...
        // The bank was saved while parameter 0 stood at 0.25, so loading it brings back that value
        // and neither 0.75 nor 0.5.
        EXPECT_FLOAT_EQ(0.25f, hostParameter(0));
    });
    // The same preset, said to be for another plug-in.
    std::FILE* saved = std::fopen((folder + "\\kept.fxp").c_str(), "rb");
    ASSERT_NE(nullptr, saved);
    // Larger than the file is expected to be, so a file that is too long shows in the length and
    // is not cut to fit.
    unsigned char bytes[256];
    const size_t length = std::fread(bytes, 1, sizeof bytes, saved);
    std::fclose(saved);
    // Each value is a 4-byte float: 56 + 2 * 4 = 64.
    ASSERT_EQ(64u, length);  // 56 bytes and two values
    // Changes the last byte of the plug-in identifier, bytes 16 to 19 of a preset file. XOR with a
    // value other than 0 can't leave the byte as it was, and the rest of the file stays valid.
    bytes[19] ^= 0x5A;
    std::FILE* foreign = std::fopen((folder + "\\foreign.fxp").c_str(), "wb");
    std::fwrite(bytes, 1, length, foreign);
    std::fclose(foreign);
    showPage([&](HWND, HWND panel) {
        setHostParameter(0, 0.6f);
        // Cleared after the host has set 0.6, since that call reaches the log as well and would
        // break the check for no setParameter.
        spy.clearLog();
        EXPECT_EQ("The effect file you tried to load is not for this plug-in.", tools(panel, 0, "foreign.fxp"));
        EXPECT_FLOAT_EQ(0.6f, hostParameter(0));
        EXPECT_TRUE(spy.linesStartingWith("setParameter ").empty());
        EXPECT_TRUE(spy.linesStartingWith("name ").empty());
    });
}

// A page that shows nothing: what the host's frame itself leaves behind is
// measured with it.
class BlankPage final : public IPropertyPage, public IClassFactory {
public:
    // One object is both the page and its class factory. The casts matter because each base has
    // its own interface pointer, and IUnknown is always given through IPropertyPage so that the
    // object keeps one COM identity.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPropertyPage))
            *out = static_cast<IPropertyPage*>(this);
        else if (IsEqualGUID(iid, IID_IClassFactory))
            *out = static_cast<IClassFactory*>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        return S_OK;
    }
    // The counts are constant because the object lives on the test's stack and must not delete
    // itself, however often the frame releases it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Every page the frame creates is this same object, so opening it a hundred times adds nothing
    // of its own to the count.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID iid, void** out) override {
        return QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Activate(HWND, LPCRECT, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override {
        // The caller frees the title with CoTaskMemFree, so it has to come from CoTaskMemAlloc.
        // Six characters are "Blank" and its terminator.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(OLECHAR) * 6));
        std::memcpy(info->pszTitle, OLESTR("Blank"), sizeof(OLECHAR) * 6);
        // The size of the real page in the test below: 30 for the panel and 100 for the editor, so
        // both frames are laid out alike.
        info->size = {300, 130};
        info->pszDocString = nullptr;
        info->pszHelpFile = nullptr;
        info->dwHelpContext = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG, IUnknown**) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Show(UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Move(LPCRECT) override { return S_OK; }
    // S_FALSE means nothing has changed, so closing the frame with OK has nothing to apply.
    HRESULT STDMETHODCALLTYPE IsPageDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Apply() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
};
constexpr GUID blankPageClass = {0x7C0E1A10, 0x5D6B, 0x4F43, {0x9A, 0x11, 0x20, 0x4E, 0x61, 0x70, 0x00, 0x03}};

// A host that opens and closes the page again and again, on a plug-in with
// an editor and on one without: nothing of the page's is left behind.
TEST_F(PropertyFrame, OpeningAndClosingAHundredTimesLeavesNoWindowClassGdiObjectOrTimerBehind) {
    catalogueSpy("params=3 editor=1", 300, 100);
    makeFilter();
    IUnknown* withEditor = filter;
    // Affects only the plug-in loaded next; the first filter keeps its editor, so the rounds can
    // switch between the two.
    spy.configure("params=3 editor=0");
    IUnknown* withoutEditor = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(spyFilterClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&withoutEditor)));
    const char* classNames[] = {"VSTPWindowClass", "TmpWindowClass", "AmbrelinkSpyEditor"};
    auto registeredClasses = [&] {
        int count = 0;
        for (const char* name : classNames) count += classRegistered(name) ? 1 : 0;
        return count;
    };
    // Windows inside the open frame, per kind of editor: the same every round.
    int windowsInFrame[2] = {-1, -1};
    auto hundredFrames = [&](const CLSID& pageClass, bool ours) {
        // Ends at the first failure, so one fault is not reported a hundred times over. Even
        // rounds use the plug-in with an editor, odd rounds the one without.
        for (int round = 0; round < 100 && !HasFailure(); ++round) {
            // showPage opens the page on whatever `filter` holds, so the member is swapped for
            // each round and put back after the loop for TearDown to release.
            filter = round % 2 ? withoutEditor : withEditor;
            showPage(
                [&](HWND frame, HWND) {
                    if (!ours) return;
                    HWND editor = findDescendant(frame, "VSTPWindowClass");
                    EXPECT_NE(nullptr, editor);
                    EXPECT_EQ(round % 2 == 0, findDescendant(frame, "AmbrelinkSpyEditor") != nullptr);
                    // With the plug-in's own editor open all three classes exist, with the generic
                    // editor only VSTPWindowClass. A class left over from the round before would
                    // raise the 1 of an odd round.
                    EXPECT_EQ(round % 2 == 0 ? 3 : 1, registeredClasses()) << "while open";
                    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                    const int inside = countDescendants(frame);
                    int& expected = windowsInFrame[round % 2];
                    // The first round of each kind sets the number the later ones must match, so
                    // windows piling up inside the frame are noticed while it is open.
                    if (expected < 0) expected = inside;
                    EXPECT_EQ(expected, inside) << "round " << round;
                },
                pageClass);
        }
        filter = withEditor;
    };

    // Has to outlive its registration, which is revoked before the real page is measured.
    BlankPage blank;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(blankPageClass, static_cast<IClassFactory*>(&blank), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    // One round of each first, so the system's first-use objects exist.
    showPage([](HWND, HWND) {}, blankPageClass);
    showPage([](HWND, HWND) {});
    // Taken after the first openings, so that what the system creates once and keeps is not
    // counted as left behind.
    const int gdiBeforeBlank = countGdiObjects();
    hundredFrames(blankPageClass, false);
    const int leftByTheFrame = countGdiObjects() - gdiBeforeBlank;
    CoRevokeClassObject(cookie);

    const int windowsBefore = countProcessWindows();
    const int gdiBefore = countGdiObjects();
    // Timers are found by watching which ones fire within 300 milliseconds, so this and the later
    // call each take that long.
    const auto timersBefore = timersFiringWithin(300);
    EXPECT_EQ(0, registeredClasses());
    spy.clearLog();
    hundredFrames(spyPageClass, true);
    std::printf("windows inside the frame %d (own editor) and %d (generic editor) every round\n", windowsInFrame[0],
                windowsInFrame[1]);
    std::printf("windows %d -> %d, GDI objects %d -> %d (the frame alone leaves %d), classes %d, timers %u -> %u\n",
                windowsBefore, countProcessWindows(), gdiBefore, countGdiObjects(), leftByTheFrame,
                registeredClasses(), static_cast<unsigned>(timersBefore.size()),
                static_cast<unsigned>(timersFiringWithin(300).size()));
    EXPECT_EQ(windowsBefore, countProcessWindows());
    EXPECT_EQ(leftByTheFrame, countGdiObjects() - gdiBefore) << "the frame alone leaves " << leftByTheFrame;
    EXPECT_EQ(0, registeredClasses());
    EXPECT_EQ(timersBefore, timersFiringWithin(300));
    // Half of the hundred rounds show the plug-in's own editor, so it is opened 50 times and
    // closed as often.
    EXPECT_EQ(50u, spy.linesStartingWith("request 14 ").size());
    EXPECT_EQ(50u, spy.linesStartingWith("request 15 ").size());
    // This filter was never left in `filter` for TearDown, so its reference is released here.
    withoutEditor->Release();
}

TEST_F(PropertyFrame, TheHostLettingGoOfTheFilterWhileItsPageIsOpenIsSafe) {
    catalogueSpy("params=3", 300, 100);
    makeFilter();
    spy.clearLog();
    showPage([&](HWND frame, HWND panel) {
        // The host's own reference goes; the page's keeps the filter.
        filter->Release();
        // Set to null so that TearDown does not release the same reference a second time.
        filter = nullptr;
        // The space after the 1 matters: without it the requests 14 and 15 would match as well.
        EXPECT_TRUE(spy.linesStartingWith("request 1 ").empty()) << "the plug-in was closed with the page open";
        HWND editor = findDescendant(frame, "VSTPWindowClass");
        // Drags row 0 by 20 pixels, which is 0.1. The plug-in has to take the value although the
        // host no longer holds the filter.
        mouseAt(editor, WM_LBUTTONDOWN, 100, 10);
        mouseAt(editor, WM_MOUSEMOVE, 120, 10);
        mouseAt(editor, WM_LBUTTONUP, 120, 10);
        openFromPanel(panel, WM_LBUTTONUP, 225, 22, nullptr, [](HWND menu) { dismissMenu(menu); });
    });
    // Closing the page let go of the last reference: the plug-in was closed.
    EXPECT_EQ(1u, spy.linesStartingWith("request 1 ").size()) << "effClose requests";
    const std::vector<std::string> set = spy.linesStartingWith("setParameter ");
    ASSERT_FALSE(set.empty()) << "no parameter was set by the drag";
    EXPECT_EQ("setParameter 0 0.1", set.back());
}

}  // namespace
