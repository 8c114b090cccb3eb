// The configuration window used through its controls, as a user would:
// scanning a folder of our plug-ins (broken ones too), reading the list,
// switching an entry's kind, removing entries, cancelling a scan that hangs,
// with the registry checked after each step. The window runs on a thread of
// its own; the test acts on it from outside, as the user's hand.
#include <windows.h>

#include <aclapi.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_jobs.h"
#include "catalogue_names.h"
#include "catalogue_store.h"
#include "config_ids.h"
#include "filters_found.h"
#include "main_window.h"
#include "test_paths.h"
#include "window_watch.h"

namespace {

using ambrelink_catalog::CatalogueRecord;
using ambrelink_catalog::CatalogueStore;
using ambrelink_config::CatalogueWidth;
using ambrelink_config::ConfigSetup;
using namespace testing_support;

constexpr char mainCaption[] = "Ambrelink configuration";

bool onWindows64() {
    BOOL wow64 = FALSE;
    return sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

REGSAM viewOf(int bits) {
    if (!onWindows64()) return 0;
    return bits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

// This build's tools and, on a 64-bit prefix, the other Windows build's
// (beside this build folder) for the other width.
ConfigSetup testSetup(int timeoutSeconds) {
    ConfigSetup setup;
    setup.timeoutSeconds = timeoutSeconds;
    const int own = sizeof(void*) == 8 ? 64 : 32;
    CatalogueWidth mine;
    mine.bits = own;
    mine.toolFolder = buildPath("tools");
    mine.libraryPath = productLibraryPath();
    mine.store = CatalogueStore(viewOf(own));
    setup.widths.push_back(mine);
    CatalogueWidth other;
    other.bits = own == 64 ? 32 : 64;
    const std::string otherBuild = own == 64 ? "../windows" : "../windows64";
    other.toolFolder = buildPath(otherBuild + "/tools");
    other.libraryPath = buildPath(otherBuild + "/src/ambrelink.dll");
    other.store = CatalogueStore(viewOf(other.bits));
    if (onWindows64() && GetFileAttributesA(other.catalogTool().c_str()) != INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesA(other.library().c_str()) != INVALID_FILE_ATTRIBUTES)
        setup.widths.push_back(other);
    return setup;
}

std::vector<CatalogueRecord> catalogue(const CatalogueWidth& width) {
    std::vector<CatalogueRecord> records;
    std::string error;
    EXPECT_TRUE(width.store.readAll(records, error)) << error;
    return records;
}

const CatalogueRecord* entryNamed(const std::vector<CatalogueRecord>& records, const std::string& name) {
    for (const CatalogueRecord& record : records)
        if (record.fullName == name) return &record;
    return nullptr;
}

// Whether any soft-synth offer names the class.
bool offeredAsSoftSynth(const GUID& clsid) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\MfxSoftSynths", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const std::string wanted = ambrelink_catalog::classIdText(clsid);
    bool found = false;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (std::string(name).find(wanted) != std::string::npos) found = true;
    }
    RegCloseKey(key);
    return found;
}

// The name a host finds the filter of that class under; empty when it
// finds none.
std::string filterNameForHosts(const GUID& clsid) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string found;
    for (const FilterFound& filter : audioFiltersFound())
        if (IsEqualGUID(filter.clsid, clsid)) found = filter.name;
    CoUninitialize();
    return found;
}

// The message a message box shows: the texts of its static controls.
std::string messageOf(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (classOf(child) == "Static") text += textOf(child);
    return text;
}

// The control that has the keyboard focus on the window's thread.
HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// The dialog of this process that `owner` owns, whose caption starts so.
struct OwnedSearch {
    HWND owner;
    const std::string* start;
    HWND found = nullptr;
};

BOOL CALLBACK matchOwned(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<OwnedSearch*>(context);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
        textOf(window).rfind(*search->start, 0) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND waitForOwned(HWND owner, const std::string& captionStart, DWORD milliseconds = 10000) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        OwnedSearch search{owner, &captionStart};
        EnumThreadWindows(GetWindowThreadProcessId(owner, nullptr), matchOwned, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(20);
    }
    return nullptr;
}

bool waitFor(const std::function<bool()>& condition, DWORD milliseconds = 60000) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return false;
}

// Waits until nothing is open over the window any more.
bool waitUntilIdle(HWND window, DWORD milliseconds = 60000) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (IsWindowEnabled(window)) return true;
        Sleep(20);
    }
    return false;
}

bool waitForText(HWND control, const std::string& part, DWORD milliseconds) {
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (textOf(control).find(part) != std::string::npos) return true;
        Sleep(20);
    }
    return false;
}

using Row = std::vector<std::string>;

// The list view's rows as a user reads them, cell by cell.
std::vector<Row> listRows(HWND window) {
    HWND list = GetDlgItem(window, IDC_PLUGIN_LIST);
    std::vector<Row> rows;
    const int count = ListView_GetItemCount(list);
    for (int item = 0; item < count; ++item) {
        Row row;
        for (int column = 0; column < ambrelink_config::ColumnCount; ++column) {
            char text[512] = {};
            ListView_GetItemText(list, item, column, text, sizeof text);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}

std::map<std::string, Row> rowsByName(HWND window) {
    std::map<std::string, Row> byName;
    for (const Row& row : listRows(window)) byName[row[ambrelink_config::NameColumn]] = row;
    return byName;
}

void selectRow(HWND window, const std::string& name) {
    HWND list = GetDlgItem(window, IDC_PLUGIN_LIST);
    const std::vector<Row> rows = listRows(window);
    for (size_t item = 0; item < rows.size(); ++item)
        if (rows[item][ambrelink_config::NameColumn] == name) {
            ListView_SetItemState(list, static_cast<int>(item), LVIS_SELECTED | LVIS_FOCUSED,
                                  LVIS_SELECTED | LVIS_FOCUSED);
            return;
        }
    ADD_FAILURE() << "no row " << name;
}

// A key the window's keyboard handling gets, as from the keyboard, in the
// control that has the focus (the list when none has it yet).
void pressKey(HWND window, WPARAM key) {
    HWND target = focusOf(window);
    if (!target) target = GetDlgItem(window, IDC_PLUGIN_LIST);
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

void screenshot(HWND window, const std::string& name) {
    const char* folder = std::getenv("AMBRELINK_SCREENSHOTS");
    const std::string path = (folder ? std::string(folder) : buildPath("tests/config")) + "\\" + name + ".bmp";
    EXPECT_TRUE(saveScreenshot(window, path)) << path;
}

class ConfigWindow : public testing::Test {
protected:
    void SetUp() override {
        forgetCatalogues();
        // A folder where a user keeps plug-ins, on the prefix's own drive.
        folder = std::string("C:\\VSTPlugins\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override {
        if (window) {
            pressKey(window, VK_ESCAPE);  // Esc closes the window
            EXPECT_TRUE(waitUntilGone(window, 5000));
        }
        if (ui.joinable()) ui.join();
        forgetCatalogues();
    }

    // Every width's registrations taken back and its catalogue emptied.
    void forgetCatalogues() {
        for (const CatalogueWidth& width : testSetup(30).widths) {
            ambrelink_config::runCatalogTool(width, {"unregister", "--library", width.library()});
            HKEY parent = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink", 0,
                              KEY_ALL_ACCESS | viewOf(width.bits), &parent) == ERROR_SUCCESS) {
                RegDeleteTreeA(parent, "Plug-Ins");
                RegCloseKey(parent);
            }
        }
    }

    void copyPlugin(const std::string& name, const std::string& as) {
        std::filesystem::create_directories(std::filesystem::path(folder + "\\" + as).parent_path());
        ASSERT_TRUE(CopyFileA(pluginPath(name).c_str(), (folder + "\\" + as).c_str(), FALSE)) << name;
    }

    void open(const ConfigSetup& used) {
        setup = used;
        ui = std::thread([this] { ambrelink_config::runMainWindow(setup, SW_SHOWNORMAL); });
        window = waitForWindow("#32770", 10000, mainCaption);
        ASSERT_NE(nullptr, window);
    }

    // Clicks Scan, names the folder and starts; the progress window.
    HWND startScan() {
        clickButton(window, IDC_SCAN);
        HWND choice = waitForOwned(window, "Scan a folder for plug-ins");
        EXPECT_NE(nullptr, choice);
        if (!choice) return nullptr;
        setControlText(choice, IDC_FOLDER, folder);
        clickButton(choice, IDOK);
        HWND progress = waitForOwned(window, "Scanning ");
        EXPECT_NE(nullptr, progress);
        return progress;
    }

    // Reads the summary the scan ends with and closes it.
    std::string finishScan(std::string* details = nullptr, DWORD milliseconds = 90000) {
        HWND summary = waitForOwned(window, "Scan results", milliseconds);
        EXPECT_NE(nullptr, summary);
        if (!summary) return {};
        const std::string line = controlText(summary, IDC_SUMMARY_LINE);
        if (details) *details = controlText(summary, IDC_SUMMARY_DETAILS);
        clickButton(summary, IDOK);
        EXPECT_TRUE(waitUntilGone(summary));
        return line;
    }

    ConfigSetup setup;
    std::string folder;
    std::thread ui;
    HWND window = nullptr;
};

TEST_F(ConfigWindow, ScansAFolderThenSwitchesRemovesAndDropsMissingEntries) {
    const ConfigSetup used = testSetup(3);
    const std::string own = std::to_string(used.widths[0].bits) + "-bit";
    const bool bothWidths = used.widths.size() == 2;
    copyPlugin("gain", "gain.dll");
    copyPlugin("sine", "instruments\\sine.dll");
    copyPlugin("badmagic", "badmagic.dll");
    copyPlugin("hangopen", "hangopen.dll");
    std::string otherName;
    if (bothWidths) {
        otherName = "gain" + std::to_string(used.widths[1].bits);
        const std::string source = used.widths[1].toolFolder + "\\..\\plugins\\gain.dll";
        std::filesystem::create_directories(folder + "\\other");
        ASSERT_TRUE(CopyFileA(source.c_str(), (folder + "\\other\\" + otherName + ".dll").c_str(), FALSE)) << source;
    }
    open(used);

    HWND progress = startScan();
    ASSERT_NE(nullptr, progress);
    // The hanging plug-in keeps the scan at its time limit: the window shows
    // which plug-in is being probed, and answers meanwhile.
    ASSERT_TRUE(waitForText(GetDlgItem(progress, IDC_PROGRESS_ITEM), "hangopen.dll", 30000))
        << textOf(GetDlgItem(progress, IDC_PROGRESS_ITEM));
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(progress, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer));
    EXPECT_GT(SendDlgItemMessageA(progress, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0), 0);
    Sleep(300);
    screenshot(progress, "config-scanning");

    std::string details;
    const std::string summary = finishScan(&details);
    EXPECT_EQ(std::to_string(bothWidths ? 3 : 2) + " added, 0 already present, 2 bad.", summary) << details;
    EXPECT_NE(std::string::npos, details.find("badmagic.dll: bad: ")) << details;
    EXPECT_NE(std::string::npos, details.find("hangopen.dll: bad: did not finish loading within 3 s")) << details;
    ASSERT_TRUE(waitUntilIdle(window));
    screenshot(window, "config-list");

    // One row per plug-in: name, kind, file, state, registered, width.
    std::map<std::string, Row> rows = rowsByName(window);
    ASSERT_EQ(bothWidths ? 5u : 4u, rows.size());
    EXPECT_EQ((Row{"gain", "effect", folder + "\\gain.dll", "usable", "yes", own}), rows["gain"]);
    EXPECT_EQ((Row{"sine", "instrument", folder + "\\instruments\\sine.dll", "usable", "yes", own}), rows["sine"]);
    EXPECT_EQ("-", rows["badmagic"][ambrelink_config::RegisteredColumn]);
    EXPECT_EQ(0u, rows["badmagic"][ambrelink_config::StateColumn].rfind("bad: ", 0)) << rows["badmagic"][3];
    EXPECT_EQ("bad: did not finish loading within 3 s", rows["hangopen"][ambrelink_config::StateColumn]);
    if (bothWidths) {
        const std::string other = std::to_string(used.widths[1].bits) + "-bit";
        EXPECT_EQ((Row{otherName, "effect", folder + "\\other\\" + otherName + ".dll", "usable", "yes", other}),
                  rows[otherName]);
        const std::vector<CatalogueRecord> otherCatalogue = catalogue(used.widths[1]);
        ASSERT_EQ(1u, otherCatalogue.size());
        EXPECT_TRUE(used.widths[1].store.classRegistered(otherCatalogue[0].clsidPlug));
    }
    std::vector<CatalogueRecord> records = catalogue(used.widths[0]);
    ASSERT_EQ(4u, records.size());
    const CatalogueRecord gain = *entryNamed(records, "gain");
    const CatalogueRecord sine = *entryNamed(records, "sine");
    EXPECT_TRUE(used.widths[0].store.classRegistered(gain.clsidPlug));
    EXPECT_EQ(0, gain.registerAsSynth);
    EXPECT_EQ(1, sine.registerAsSynth);
    EXPECT_TRUE(offeredAsSoftSynth(sine.clsidPlug));
    EXPECT_FALSE(offeredAsSoftSynth(gain.clsidPlug));

    // The gain plug-in becomes an instrument: kept in the catalogue, and
    // offered to hosts as a soft synth once registered again.
    selectRow(window, "gain");
    EXPECT_EQ("Make an &instrument", controlText(window, IDC_SWITCH_KIND));
    clickButton(window, IDC_SWITCH_KIND);
    ASSERT_TRUE(waitFor([&] { return rowsByName(window)["gain"][ambrelink_config::KindColumn] == "instrument"; }));
    ASSERT_TRUE(waitUntilIdle(window));
    EXPECT_EQ(1, entryNamed(catalogue(used.widths[0]), "gain")->registerAsSynth);
    EXPECT_TRUE(offeredAsSoftSynth(gain.clsidPlug));
    EXPECT_TRUE(used.widths[0].store.classRegistered(gain.clsidPlug));
    EXPECT_EQ("Make an &effect", controlText(window, IDC_SWITCH_KIND));

    // Removing the instrument asks first; its classes and offer go with it,
    // the others stay registered.
    selectRow(window, "sine");
    clickButton(window, IDC_REMOVE);
    HWND question = waitForOwned(window, mainCaption);
    ASSERT_NE(nullptr, question);
    clickButton(question, IDYES);
    ASSERT_TRUE(waitFor([&] { return rowsByName(window).count("sine") == 0; }));
    ASSERT_TRUE(waitUntilIdle(window));
    records = catalogue(used.widths[0]);
    EXPECT_EQ(nullptr, entryNamed(records, "sine"));
    EXPECT_FALSE(used.widths[0].store.classRegistered(sine.clsidPlug));
    EXPECT_TRUE(used.widths[0].store.classRegistered(gain.clsidPlug));

    // A plug-in whose file is gone shows so after a refresh (F5), and
    // "Remove missing" offers to drop it.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_REMOVE_MISSING)));
    ASSERT_TRUE(DeleteFileA((folder + "\\badmagic.dll").c_str()));
    pressKey(window, VK_F5);
    ASSERT_TRUE(waitForText(GetDlgItem(window, IDC_STATUS), "1 missing", 5000)) << controlText(window, IDC_STATUS);
    EXPECT_EQ("missing: the file is gone", rowsByName(window)["badmagic"][ambrelink_config::StateColumn]);
    clickButton(window, IDC_REMOVE_MISSING);
    question = waitForOwned(window, mainCaption);
    ASSERT_NE(nullptr, question);
    clickButton(question, IDYES);
    ASSERT_TRUE(waitFor([&] { return rowsByName(window).count("badmagic") == 0; }));
    ASSERT_TRUE(waitUntilIdle(window));
    EXPECT_EQ(nullptr, entryNamed(catalogue(used.widths[0]), "badmagic"));
    EXPECT_NE(nullptr, entryNamed(catalogue(used.widths[0]), "hangopen"));
}

TEST_F(ConfigWindow, CancellingAScanStopsTheHangingProbeWithinTwoSeconds) {
    copyPlugin("gain", "gain.dll");
    copyPlugin("hangopen", "hangopen.dll");
    open(testSetup(30));
    HWND progress = startScan();
    ASSERT_NE(nullptr, progress);
    ASSERT_TRUE(waitForText(GetDlgItem(progress, IDC_PROGRESS_ITEM), "hangopen.dll", 30000));
    const auto cancelled = std::chrono::steady_clock::now();
    clickButton(progress, IDCANCEL);
    const std::string summary = finishScan(nullptr, 2000);
    const auto took = std::chrono::steady_clock::now() - cancelled;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ("Scan cancelled. 1 added, 0 already present, 0 bad. The plug-ins added are not registered yet: press "
              "Register all.",
              summary);
    // The plug-in probed before the cancel is kept; the hanging one is not.
    const std::vector<CatalogueRecord> records = catalogue(setup.widths[0]);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("gain", records[0].fullName);
}

// A width's catalogue key made read-only for everyone, as it is for a user
// without administrator rights; its own security comes back at the end.
class ReadOnlyCatalogue {
public:
    explicit ReadOnlyCatalogue(REGSAM view) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink\\Plug-Ins", 0,
                          READ_CONTROL | WRITE_DAC | view, &key) != ERROR_SUCCESS)
            return;
        DWORD bytes = 0;
        RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &bytes);
        original.resize(bytes);
        if (!bytes || RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, original.data(), &bytes) != ERROR_SUCCESS) {
            original.clear();
            return;
        }
        BYTE everyone[SECURITY_MAX_SID_SIZE];
        DWORD sidBytes = sizeof everyone;
        if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sidBytes)) return;
        EXPLICIT_ACCESSA readOnly{};
        readOnly.grfAccessPermissions = KEY_READ;
        readOnly.grfAccessMode = SET_ACCESS;
        readOnly.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        readOnly.Trustee.ptstrName = reinterpret_cast<char*>(everyone);
        PACL acl = nullptr;
        if (SetEntriesInAclA(1, &readOnly, nullptr, &acl) != ERROR_SUCCESS) return;
        applied = SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
        LocalFree(acl);
    }
    ~ReadOnlyCatalogue() {
        if (!key) return;
        if (!original.empty()) RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, original.data());
        RegCloseKey(key);
    }
    bool applied = false;

private:
    HKEY key = nullptr;
    std::vector<BYTE> original;
};

// A scan of a few quick plug-ins, a bad one among them, that leaves the
// window idle with its list.
class ConfigWindowWithList : public ConfigWindow {
protected:
    void SetUp() override {
        ConfigWindow::SetUp();
        copyPlugin("gain", "gain.dll");
        copyPlugin("sine", "sine.dll");
        copyPlugin("badmagic", "badmagic.dll");
        open(testSetup(10));
        ASSERT_NE(nullptr, startScan());
        ASSERT_EQ("2 added, 0 already present, 1 bad.", finishScan());
        ASSERT_TRUE(waitUntilIdle(window));
    }
};

TEST_F(ConfigWindowWithList, EveryColumnShowsItsTitleAndCellsWhole) {
    HWND list = GetDlgItem(window, IDC_PLUGIN_LIST);
    // The text margins of a cell, and those of a title in the header
    // (three edges on each side).
    const int margins = 2 * GetSystemMetrics(SM_CXEDGE), titleMargins = 6 * GetSystemMetrics(SM_CXEDGE);
    std::vector<std::string> titles = {"Name", "Kind", "File", "State", "Registered", "Width"};
    std::vector<Row> rows = listRows(window);
    ASSERT_EQ(3u, rows.size());
    for (int column = 0; column < ambrelink_config::ColumnCount; ++column) {
        const int width = ListView_GetColumnWidth(list, column);
        EXPECT_LE(ListView_GetStringWidth(list, titles[column].c_str()) + titleMargins, width) << titles[column];
        // A file's path gives way to the others when the list is too narrow
        // for all: it keeps a quarter of the list.
        if (column == ambrelink_config::FileColumn) {
            RECT inside{};
            GetClientRect(list, &inside);
            EXPECT_GE(width, (inside.right - GetSystemMetrics(SM_CXVSCROLL)) / 4);
            continue;
        }
        for (const Row& row : rows)
            EXPECT_LE(ListView_GetStringWidth(list, row[column].c_str()) + margins, width)
                << titles[column] << ": " << row[column];
    }
    EXPECT_EQ("bad: Not a valid VST plug-in (bad magic)", rowsByName(window)["badmagic"][ambrelink_config::StateColumn]);
}

TEST_F(ConfigWindowWithList, TabVisitsEveryEnabledControlInOrder) {
    selectRow(window, "gain");
    HWND list = GetDlgItem(window, IDC_PLUGIN_LIST);
    PostMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    ASSERT_TRUE(waitFor([&] { return focusOf(window) == list; }, 5000));
    // "Remove missing" is disabled: no file is gone.
    const std::vector<int> order = {IDC_SCAN,   IDC_ADD_FILE, IDC_RENAME, IDC_SWITCH_KIND,
                                    IDC_REMOVE, IDC_REGISTER, IDCANCEL,   IDC_PLUGIN_LIST};
    for (int id : order) {
        HWND before = focusOf(window);
        pressKey(window, VK_TAB);
        ASSERT_TRUE(waitFor([&] { return focusOf(window) != before; }, 5000)) << "Tab stayed on " << GetDlgCtrlID(before);
        EXPECT_EQ(id, GetDlgCtrlID(focusOf(window)));
    }
}

// F2 and Enter rename the selected entry; a name hosts could not tell from
// another entry's is refused and asked again, Esc leaves the entry as it
// was, and a new name is registered at once.
TEST_F(ConfigWindowWithList, RenamingRefusesNamesHostsCouldNotTellApartAndRegistersTheNewOne) {
    const CatalogueWidth& width = setup.widths[0];
    const std::string longName = std::string(ambrelink_catalog::distinctNameLength, 'x') + "-one";
    std::string error;
    ASSERT_TRUE(width.store.setText(entryNamed(catalogue(width), "sine")->dosName, "FullName", longName, error)) << error;
    pressKey(window, VK_F5);
    ASSERT_TRUE(waitFor([&] { return rowsByName(window).count(longName) == 1; }, 5000));
    const CatalogueRecord gain = *entryNamed(catalogue(width), "gain");

    selectRow(window, "gain");
    pressKey(window, VK_F2);
    HWND ask = waitForOwned(window, "Rename plug-in");
    ASSERT_NE(nullptr, ask);
    EXPECT_EQ("gain", controlText(ask, IDC_NEW_NAME));
    std::string otherCase = longName;
    otherCase[0] = 'X';
    const struct {
        std::string name, refusal;
    } refused[] = {
        {longName, "already called"},
        {otherCase, "already called"},
        {std::string(ambrelink_catalog::distinctNameLength, 'x') + "-two", "begins with the same 50 characters"},
        {"", "needs a name"},
        {std::string(ambrelink_catalog::longestCatalogueText + 1, 'y'), "too long"},
    };
    for (const auto& wanted : refused) {
        setControlText(ask, IDC_NEW_NAME, wanted.name);
        clickButton(ask, IDOK);
        HWND box = waitForOwned(window, mainCaption);
        ASSERT_NE(nullptr, box) << wanted.name;
        EXPECT_NE(std::string::npos, messageOf(box).find(wanted.refusal)) << wanted.name << ": " << messageOf(box);
        clickButton(box, IDOK);
        ask = waitForOwned(window, "Rename plug-in");
        ASSERT_NE(nullptr, ask) << "not asked again after " << wanted.name;
    }
    pressKey(ask, VK_ESCAPE);
    ASSERT_TRUE(waitUntilGone(ask));
    ASSERT_TRUE(waitUntilIdle(window));
    EXPECT_NE(nullptr, entryNamed(catalogue(width), "gain"));
    EXPECT_EQ("VST gain", filterNameForHosts(gain.clsidPlug));

    // Enter in the list renames its selected row.
    HWND list = GetDlgItem(window, IDC_PLUGIN_LIST);
    PostMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
    ASSERT_TRUE(waitFor([&] { return focusOf(window) == list; }, 5000));
    pressKey(window, VK_RETURN);
    ask = waitForOwned(window, "Rename plug-in");
    ASSERT_NE(nullptr, ask);
    setControlText(ask, IDC_NEW_NAME, "My Gain");
    pressKey(ask, VK_RETURN);
    EXPECT_TRUE(waitFor([&] { return filterNameForHosts(gain.clsidPlug) == "VST My Gain"; }, 30000));
    ASSERT_TRUE(waitFor([&] { return rowsByName(window).count("My Gain") == 1 && IsWindowEnabled(window); }));
    const CatalogueRecord* renamed = entryNamed(catalogue(width), "My Gain");
    ASSERT_NE(nullptr, renamed);
    EXPECT_EQ(gain.dosName, renamed->dosName);
    EXPECT_EQ("yes", rowsByName(window)["My Gain"][ambrelink_config::RegisteredColumn]);
}

// Without administrator rights a change is refused, with what to do in
// the window's own terms, and nothing changes.
TEST_F(ConfigWindowWithList, AChangeWithoutAdministratorRightsIsRefusedAndSaysWhatToDo) {
    const CatalogueWidth& width = setup.widths[0];
    {
        ReadOnlyCatalogue readOnly(viewOf(width.bits));
        ASSERT_TRUE(readOnly.applied);
        selectRow(window, "gain");
        clickButton(window, IDC_SWITCH_KIND);
        HWND box = waitForOwned(window, mainCaption);
        ASSERT_NE(nullptr, box);
        const std::string message = messageOf(box);
        EXPECT_NE(std::string::npos, message.find("needs administrator rights")) << message;
        EXPECT_NE(std::string::npos, message.find("\"Run as administrator\"")) << message;
        EXPECT_EQ(std::string::npos, message.find("ambrelink-catalog")) << message;
        clickButton(box, IDOK);
        ASSERT_TRUE(waitUntilGone(box));
    }
    ASSERT_TRUE(waitUntilIdle(window));
    EXPECT_EQ(0, entryNamed(catalogue(width), "gain")->registerAsSynth);
    EXPECT_EQ("effect", rowsByName(window)["gain"][ambrelink_config::KindColumn]);
}

}  // namespace
