#include "main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <memory>

#include "catalogue_jobs.h"
#include "catalogue_names.h"
#include "config_dialogs.h"
#include "config_ids.h"
#include "plugin_rows.h"

namespace ambrelink_config {
namespace {

HINSTANCE resources() { return GetModuleHandleA(nullptr); }

constexpr const char* columnTitles[ColumnCount] = {"Name", "Kind", "File", "State", "Registered", "Width"};

// The buttons that stand at the right edge, top to bottom.
constexpr int sideButtons[] = {IDC_SCAN,   IDC_ADD_FILE,       IDC_RENAME,   IDC_SWITCH_KIND,
                               IDC_REMOVE, IDC_REMOVE_MISSING, IDC_REGISTER, IDCANCEL};

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class MainWindow {
public:
    explicit MainWindow(const ConfigSetup& setup) : setup(setup) {}

    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void initialise(HWND window);
    void layout();
    void sizeColumns();
    void refresh();
    void updateButtons();
    const PluginRow* selected() const;
    void command(int id);

    // What the buttons do.
    void scanFolder();
    void addFile();
    void scan(const std::vector<std::string>& files, const std::string& title);
    void rename(const PluginRow& row);
    void switchKind(const PluginRow& row);
    void remove(const PluginRow& row);
    void removeMissing();
    void registerAll();

    // Whether the catalogue of the width may be changed; says why not.
    bool mayChange(const CatalogueWidth& width);
    // Registers the width again after a change to its catalogue, showing
    // the work; says so when it fails.
    void registerAfterChange(const CatalogueWidth& width, const std::string& what);
    void runTool(const std::string& title, const std::function<ToolRun()>& tool, ToolRun& run);

    ConfigSetup setup;
    HWND window = nullptr;
    HWND list = nullptr;
    std::vector<PluginRow> rows;
    SIZE minimumSize{};
};

void MainWindow::initialise(HWND dialog) {
    window = dialog;
    list = GetDlgItem(window, IDC_PLUGIN_LIST);
    HICON big = static_cast<HICON>(LoadImageA(resources(), MAKEINTRESOURCEA(IDI_AMBRELINK), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    HICON small = static_cast<HICON>(LoadImageA(resources(), MAKEINTRESOURCEA(IDI_AMBRELINK), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    for (int column = 0; column < ColumnCount; ++column) {
        LVCOLUMNA shown{};
        shown.mask = LVCF_TEXT | LVCF_SUBITEM;
        shown.pszText = const_cast<char*>(columnTitles[column]);
        shown.iSubItem = column;
        SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&shown));
    }
    RECT window_{};
    GetWindowRect(window, &window_);
    minimumSize = {window_.right - window_.left, window_.bottom - window_.top};
    layout();
    refresh();
}

// The list takes what the buttons leave; the buttons keep to the right
// edge, Close at the bottom, the status line below everything.
void MainWindow::layout() {
    RECT client{};
    GetClientRect(window, &client);
    RECT units{7, 14, 68, 9};  // margin, button height, button width, status height
    MapDialogRect(window, &units);
    const int margin = units.left, buttonHeight = units.top, buttonWidth = units.right, statusHeight = units.bottom;
    const int buttonX = client.right - margin - buttonWidth;
    RECT listPlace{};
    GetWindowRect(list, &listPlace);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&listPlace), 2);
    const int listBottom = client.bottom - margin - statusHeight - margin / 2;
    MoveWindow(list, margin, listPlace.top, buttonX - 2 * margin, listBottom - listPlace.top, TRUE);
    for (int id : sideButtons) {
        HWND button = GetDlgItem(window, id);
        RECT place{};
        GetWindowRect(button, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        const int y = id == IDCANCEL ? listBottom - buttonHeight : place.top;
        MoveWindow(button, buttonX, y, buttonWidth, buttonHeight, TRUE);
    }
    MoveWindow(GetDlgItem(window, IDC_STATUS), margin, client.bottom - margin / 2 - statusHeight,
               client.right - 2 * margin, statusHeight, TRUE);
    sizeColumns();
}

// Each column is as wide as its title and its widest cell, so that a state
// ("bad: " and the reason) is read whole. The file's path gives way first:
// it takes what the others leave, down to a quarter of the list; past that
// the list scrolls sideways.
void MainWindow::sizeColumns() {
    int widths[ColumnCount] = {};
    int others = 0;
    for (int column = 0; column < ColumnCount; ++column) {
        ListView_SetColumnWidth(list, column, LVSCW_AUTOSIZE);
        // The header keeps a margin of three edges on each side of a title.
        const int title = ListView_GetStringWidth(list, columnTitles[column]) + 6 * GetSystemMetrics(SM_CXEDGE);
        widths[column] = std::max(ListView_GetColumnWidth(list, column), title);
        ListView_SetColumnWidth(list, column, widths[column]);
        if (column != FileColumn) others += widths[column];
    }
    RECT inside{};
    GetClientRect(list, &inside);
    const int available = inside.right - GetSystemMetrics(SM_CXVSCROLL);
    ListView_SetColumnWidth(list, FileColumn,
                            std::max(available - others, std::min(widths[FileColumn], available / 4)));
}

void MainWindow::refresh() {
    // The selection stays on the same entry.
    std::string keptKey;
    int keptBits = 0;
    if (const PluginRow* row = selected()) {
        keptKey = row->record.dosName;
        keptBits = row->bits;
    }
    std::vector<std::string> errors;
    rows = readRows(setup, errors);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PluginRow& a, const PluginRow& b) { return lstrcmpiA(a.record.fullName.c_str(), b.record.fullName.c_str()) < 0; });
    ListView_DeleteAllItems(list);
    for (size_t index = 0; index < rows.size(); ++index) {
        const PluginRow& row = rows[index];
        const std::string texts[ColumnCount] = {row.record.fullName, row.kind(),         row.record.fullPath,
                                                row.state(),         row.registration(), row.width()};
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(index);
        item.pszText = const_cast<char*>(texts[0].c_str());
        item.lParam = static_cast<LPARAM>(index);
        const int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column < ColumnCount; ++column) {
            LVITEMA sub{};
            sub.iSubItem = column;
            sub.pszText = const_cast<char*>(texts[column].c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
        }
        if (row.bits == keptBits && row.record.dosName == keptKey) {
            ListView_SetItemState(list, at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ListView_EnsureVisible(list, at, FALSE);
        }
    }
    int usable = 0, bad = 0, missing = 0;
    for (const PluginRow& row : rows) {
        if (row.fileMissing) ++missing;
        else if (row.record.isBad) ++bad;
        else ++usable;
    }
    std::string status = std::to_string(rows.size()) + " plug-in" + (rows.size() == 1 ? "" : "s") + ": " +
                         std::to_string(usable) + " usable, " + std::to_string(bad) + " bad, " +
                         std::to_string(missing) + " missing.";
    if (setup.widths.size() == 1) status += " Only " + std::to_string(setup.widths[0].bits) + "-bit plug-ins here.";
    for (const std::string& error : errors) status += " " + error + ".";
    SetDlgItemTextA(window, IDC_STATUS, status.c_str());
    sizeColumns();
    updateButtons();
}

const PluginRow* MainWindow::selected() const {
    const int at = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    if (at < 0) return nullptr;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = at;
    if (!ListView_GetItem(list, &item) || static_cast<size_t>(item.lParam) >= rows.size()) return nullptr;
    return &rows[static_cast<size_t>(item.lParam)];
}

void MainWindow::updateButtons() {
    const PluginRow* row = selected();
    for (int id : {IDC_RENAME, IDC_REMOVE}) EnableWindow(GetDlgItem(window, id), row != nullptr);
    EnableWindow(GetDlgItem(window, IDC_SWITCH_KIND), row != nullptr && !row->record.isBad);
    SetDlgItemTextA(window, IDC_SWITCH_KIND,
                    row && row->record.registerAsSynth ? "Make an &effect" : "Make an &instrument");
    EnableWindow(GetDlgItem(window, IDC_REMOVE_MISSING),
                 std::any_of(rows.begin(), rows.end(), [](const PluginRow& r) { return r.fileMissing; }));
}

bool MainWindow::mayChange(const CatalogueWidth& width) {
    std::string error;
    bool denied = false;
    if (width.store.checkWritable(error, &denied)) return true;
    if (denied)
        showError(window, "The plug-in list was not changed: changing it needs administrator rights, which Windows did "
                          "not give this window.\n\nClose it and start Ambrelink configuration again with \"Run as "
                          "administrator\".");
    else
        showError(window, "The plug-in list was not changed: " + error + ".");
    return false;
}

void MainWindow::runTool(const std::string& title, const std::function<ToolRun()>& tool, ToolRun& run) {
    runWithProgress(window, title, false, [&](ProgressSink& sink, const std::atomic<bool>&) {
        sink.step(0, 1, title);
        run = tool();
    });
}

void MainWindow::registerAfterChange(const CatalogueWidth& width, const std::string& what) {
    ToolRun run;
    runTool("Registering the " + std::to_string(width.bits) + "-bit plug-ins", [&] { return registerWidth(width); }, run);
    if (!run.succeeded)
        showError(window, what + " was saved, but registering the " + std::to_string(width.bits) +
                              "-bit plug-ins failed:\n\n" + run.failure);
}

void MainWindow::scan(const std::vector<std::string>& files, const std::string& title) {
    for (const CatalogueWidth& width : setup.widths)
        if (!mayChange(width)) return;
    ScanReport report;
    runWithProgress(window, title, true, [&](ProgressSink& sink, const std::atomic<bool>& cancel) {
        report = scanFiles(
            setup, files,
            [&](size_t index, size_t count, const std::string& path) {
                sink.step(index, count, index < count ? "Probing " + fileNameOf(path) + "  (" +
                                                            std::to_string(index + 1) + " of " + std::to_string(count) + ")"
                                                      : path);
            },
            cancel);
    });
    refresh();
    showSummary(window, "Scan results", report.summaryLine(), report.details());
}

void MainWindow::scanFolder() {
    std::string folder;
    if (!chooseScanFolder(window, usualFolders(setup), folder)) return;
    std::vector<std::string> files;
    std::string error;
    if (!filesInFolder(folder, files, error)) {
        showError(window, "Cannot scan " + folder + ": " + error + ".");
        return;
    }
    if (files.empty()) {
        showSummary(window, "Scan results", "No plug-in files (.dll) were found in " + folder + ".", "");
        return;
    }
    scan(files, "Scanning " + folder);
}

void MainWindow::addFile() {
    char file[MAX_PATH * 2] = {};
    OPENFILENAMEA open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = window;
    open.lpstrFilter = "VST plug-ins (*.dll)\0*.dll\0All files (*.*)\0*.*\0";
    open.lpstrFile = file;
    open.nMaxFile = sizeof file;
    open.lpstrTitle = "Add a VST plug-in";
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameA(&open)) return;
    scan({file}, "Adding " + fileNameOf(file));
}

void MainWindow::rename(const PluginRow& row) {
    const CatalogueWidth* width = setup.width(row.bits);
    std::string name = row.record.fullName;
    for (;;) {
        if (!askNewName(window, name) || name == row.record.fullName) return;
        // Hosts tell names apart by their first characters only: another
        // entry of the width that begins alike would look the same there.
        const auto alike = std::find_if(rows.begin(), rows.end(), [&](const PluginRow& other) {
            return other.bits == row.bits && other.record.dosName != row.record.dosName &&
                   ambrelink_catalog::sameName(other.record.fullName.substr(0, ambrelink_catalog::distinctNameLength),
                            name.substr(0, ambrelink_catalog::distinctNameLength));
        });
        if (name.empty())
            showError(window, "A plug-in needs a name.");
        else if (name.size() > ambrelink_catalog::longestCatalogueText)
            showError(window, "That name is too long: at most " +
                                  std::to_string(ambrelink_catalog::longestCatalogueText) + " characters.");
        else if (alike != rows.end() && ambrelink_catalog::sameName(alike->record.fullName, name))
            showError(window, "Another " + row.width() + " plug-in is already called \"" + name + "\".");
        else if (alike != rows.end())
            showError(window, "Another " + row.width() + " plug-in, \"" + alike->record.fullName + "\", begins with the same " +
                                  std::to_string(ambrelink_catalog::distinctNameLength) +
                                  " characters: hosts could not tell the two apart.");
        else
            break;
    }
    if (!mayChange(*width)) return;
    std::string error;
    if (!width->store.setText(row.record.dosName, "FullName", name, error)) {
        showError(window, "The plug-in was not renamed: " + error + ".");
        return;
    }
    const bool registered = !row.record.isBad;
    refresh();
    if (registered) registerAfterChange(*width, "The new name");
    refresh();
}

void MainWindow::switchKind(const PluginRow& row) {
    const CatalogueWidth* width = setup.width(row.bits);
    if (!mayChange(*width)) return;
    std::string error;
    if (!width->store.setNumber(row.record.dosName, "registerAsSynth", row.record.registerAsSynth ? 0 : 1, error)) {
        showError(window, "The plug-in's kind was not changed: " + error + ".");
        return;
    }
    refresh();
    registerAfterChange(*width, "The change of kind");
    refresh();
}

void MainWindow::remove(const PluginRow& row) {
    if (!askYesNo(window, "Remove \"" + row.record.fullName + "\" from your plug-ins?\n\nHosts will no longer offer it. "
                          "The plug-in's file stays where it is."))
        return;
    const CatalogueWidth* width = setup.width(row.bits);
    if (!mayChange(*width)) return;
    ToolRun run;
    const std::string key = row.record.dosName;
    runTool("Removing " + row.record.fullName, [&] { return removeEntry(*width, key); }, run);
    refresh();
    if (!run.succeeded) showError(window, "\"" + row.record.fullName + "\" was not removed:\n\n" + run.failure);
}

void MainWindow::removeMissing() {
    std::vector<PluginRow> missing;
    std::string names;
    for (const PluginRow& row : rows)
        if (row.fileMissing) {
            missing.push_back(row);
            names += "\n" + row.record.fullName + "  (" + row.record.fullPath + ")";
        }
    if (missing.empty()) return;
    if (!askYesNo(window, "These plug-ins' files are gone:\n" + names + "\n\nRemove them from your plug-ins?")) return;
    for (const CatalogueWidth& width : setup.widths)
        if (!mayChange(width)) return;
    std::string failures;
    runWithProgress(window, "Removing plug-ins whose files are gone", false,
                    [&](ProgressSink& sink, const std::atomic<bool>&) {
                        for (size_t i = 0; i < missing.size(); ++i) {
                            sink.step(i, missing.size(), "Removing " + missing[i].record.fullName);
                            ToolRun run = removeEntry(*setup.width(missing[i].bits), missing[i].record.dosName);
                            if (!run.succeeded) failures += missing[i].record.fullName + ": " + run.failure + "\n";
                        }
                    });
    refresh();
    if (!failures.empty()) showError(window, "Not every plug-in was removed:\n\n" + failures);
}

void MainWindow::registerAll() {
    std::string failures, done;
    runWithProgress(window, "Registering the plug-ins", false, [&](ProgressSink& sink, const std::atomic<bool>&) {
        for (size_t i = 0; i < setup.widths.size(); ++i) {
            const CatalogueWidth& width = setup.widths[i];
            sink.step(i, setup.widths.size(), "Registering the " + std::to_string(width.bits) + "-bit plug-ins");
            ToolRun run = registerWidth(width);
            if (!run.succeeded) failures += std::to_string(width.bits) + "-bit plug-ins: " + run.failure + "\n";
        }
    });
    refresh();
    if (!failures.empty())
        showError(window, "Registering failed:\n\n" + failures);
    else
        SetDlgItemTextA(window, IDC_STATUS, "Every usable plug-in is registered: hosts offer them now.");
}

void MainWindow::command(int id) {
    const PluginRow* row = selected();
    // The commands work on a copy: a refresh while they run replaces the rows.
    const PluginRow chosen = row ? *row : PluginRow{};
    switch (id) {
    case IDC_SCAN: scanFolder(); break;
    case IDC_ADD_FILE: addFile(); break;
    case IDOK:  // Enter on a row
    case IDC_RENAME:
        if (row) rename(chosen);
        break;
    case IDC_SWITCH_KIND:
        if (row && !row->record.isBad) switchKind(chosen);
        break;
    case IDC_REMOVE:
        if (row) remove(chosen);
        break;
    case IDC_REMOVE_MISSING: removeMissing(); break;
    case IDC_REGISTER: registerAll(); break;
    case IDC_REFRESH: refresh(); break;
    case IDCANCEL: DestroyWindow(window); break;
    }
}

INT_PTR CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        reinterpret_cast<MainWindow*>(lParam)->initialise(window);
        return TRUE;
    case WM_SIZE:
        if (self) self->layout();
        return TRUE;
    case WM_GETMINMAXINFO:
        if (self && self->minimumSize.cx) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {self->minimumSize.cx, self->minimumSize.cy};
        }
        return TRUE;
    case WM_COMMAND:
        if (self && (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == 1 /* accelerator */)) self->command(LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const NMHDR*>(lParam);
        if (self && note->idFrom == IDC_PLUGIN_LIST) {
            if (note->code == LVN_ITEMCHANGED) self->updateButtons();
            if (note->code == NM_DBLCLK) self->command(IDC_RENAME);
        }
        return TRUE;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int runMainWindow(const ConfigSetup& setup, int showCommand) {
    auto state = std::make_unique<MainWindow>(setup);
    HWND window = CreateDialogParamA(resources(), MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainWindow::procedure,
                                     reinterpret_cast<LPARAM>(state.get()));
    if (!window) return 1;
    ShowWindow(window, showCommand);
    HACCEL accelerators = LoadAcceleratorsA(resources(), MAKEINTRESOURCEA(IDA_MAIN));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsWindow(window) && accelerators && TranslateAcceleratorA(window, accelerators, &message)) continue;
        if (IsWindow(window) && IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

}  // namespace ambrelink_config
