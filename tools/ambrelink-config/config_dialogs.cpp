#include "config_dialogs.h"

#include <commctrl.h>
#include <shlobj.h>

#include <mutex>
#include <thread>

#include "config_ids.h"

namespace ambrelink_config {
namespace {

HINSTANCE resources() { return GetModuleHandleA(nullptr); }

std::string dialogText(HWND dialog, int control) {
    HWND item = GetDlgItem(dialog, control);
    std::string text(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

// --- The folder to scan -----------------------------------------------------

struct FolderChoice {
    const std::vector<std::string>* offered;
    std::string folder;
};

void browseForFolder(HWND dialog) {
    char chosen[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = dialog;
    browse.pszDisplayName = chosen;
    browse.lpszTitle = "Choose the folder that holds your VST plug-ins:";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST item = SHBrowseForFolderA(&browse);
    if (!item) return;
    if (SHGetPathFromIDListA(item, chosen)) SetDlgItemTextA(dialog, IDC_FOLDER, chosen);
    CoTaskMemFree(item);
}

INT_PTR CALLBACK folderProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* choice = reinterpret_cast<FolderChoice*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        choice = reinterpret_cast<FolderChoice*>(lParam);
        for (const std::string& folder : *choice->offered)
            SendDlgItemMessageA(dialog, IDC_FOLDER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        if (!choice->offered->empty()) SendDlgItemMessageA(dialog, IDC_FOLDER, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_BROWSE: browseForFolder(dialog); return TRUE;
        case IDOK:
            choice->folder = dialogText(dialog, IDC_FOLDER);
            if (choice->folder.empty()) {
                showError(dialog, "Choose a folder to scan first.");
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        break;
    }
    return FALSE;
}

// --- Work in progress -------------------------------------------------------

constexpr UINT stepMessage = WM_APP + 1;
constexpr UINT doneMessage = WM_APP + 2;

struct ProgressRun : ProgressSink {
    std::string title;
    bool cancellable = false;
    std::function<void(ProgressSink&, const std::atomic<bool>&)> job;
    std::atomic<bool> cancel{false};
    HWND dialog = nullptr;
    std::thread worker;

    // The latest step, handed from the job's thread to the window's.
    std::mutex lock;
    size_t index = 0, count = 0;
    std::string item;

    void step(size_t stepIndex, size_t stepCount, const std::string& stepItem) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            index = stepIndex;
            count = stepCount;
            item = stepItem;
        }
        PostMessageA(dialog, stepMessage, 0, 0);
    }

    void showStep() {
        std::lock_guard<std::mutex> guard(lock);
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, static_cast<LPARAM>(count ? count : 1));
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(index), 0);
        if (!cancel.load()) SetDlgItemTextA(dialog, IDC_PROGRESS_ITEM, item.c_str());
    }
};

INT_PTR CALLBACK progressProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<ProgressRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        run = reinterpret_cast<ProgressRun*>(lParam);
        run->dialog = dialog;
        SetWindowTextA(dialog, run->title.c_str());
        SetDlgItemTextA(dialog, IDC_PROGRESS_TITLE, run->title.c_str());
        EnableWindow(GetDlgItem(dialog, IDCANCEL), run->cancellable);
        run->worker = std::thread([run] {
            run->job(*run, run->cancel);
            PostMessageA(run->dialog, doneMessage, 0, 0);
        });
        return TRUE;
    case stepMessage: run->showStep(); return TRUE;
    case doneMessage:
        run->worker.join();
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL && run->cancellable && !run->cancel.load()) {
            run->cancel.store(true);
            EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
            SetDlgItemTextA(dialog, IDC_PROGRESS_ITEM, "Cancelling...");
        }
        return TRUE;  // the window closes when the job has returned
    case WM_CLOSE: return TRUE;
    }
    return FALSE;
}

// --- The summary and the new name -------------------------------------------

struct Summary {
    std::string caption, line, details;
};

INT_PTR CALLBACK summaryProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* summary = reinterpret_cast<const Summary*>(lParam);
        SetWindowTextA(dialog, summary->caption.c_str());
        SetDlgItemTextA(dialog, IDC_SUMMARY_LINE, summary->line.c_str());
        SetDlgItemTextA(dialog, IDC_SUMMARY_DETAILS, summary->details.c_str());
        SetFocus(GetDlgItem(dialog, IDOK));
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK renameProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* name = reinterpret_cast<std::string*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetDlgItemTextA(dialog, IDC_NEW_NAME, reinterpret_cast<std::string*>(lParam)->c_str());
        SendDlgItemMessageA(dialog, IDC_NEW_NAME, EM_SETSEL, 0, -1);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            *name = dialogText(dialog, IDC_NEW_NAME);
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    return FALSE;
}

}  // namespace

bool chooseScanFolder(HWND owner, const std::vector<std::string>& offered, std::string& folder) {
    FolderChoice choice{&offered, {}};
    if (DialogBoxParamA(resources(), MAKEINTRESOURCEA(IDD_SCAN_FOLDER), owner, folderProcedure,
                        reinterpret_cast<LPARAM>(&choice)) != IDOK)
        return false;
    folder = choice.folder;
    return true;
}

void runWithProgress(HWND owner, const std::string& title, bool cancellable,
                     const std::function<void(ProgressSink&, const std::atomic<bool>& cancel)>& job) {
    ProgressRun run;
    run.title = title;
    run.cancellable = cancellable;
    run.job = job;
    DialogBoxParamA(resources(), MAKEINTRESOURCEA(IDD_PROGRESS), owner, progressProcedure, reinterpret_cast<LPARAM>(&run));
    // A dialog that could not be made ran no job.
    if (run.worker.joinable()) run.worker.join();
}

void showSummary(HWND owner, const std::string& caption, const std::string& line, const std::string& details) {
    Summary summary{caption, line, details};
    DialogBoxParamA(resources(), MAKEINTRESOURCEA(IDD_SUMMARY), owner, summaryProcedure,
                    reinterpret_cast<LPARAM>(&summary));
}

bool askNewName(HWND owner, std::string& name) {
    std::string edited = name;
    if (DialogBoxParamA(resources(), MAKEINTRESOURCEA(IDD_RENAME), owner, renameProcedure,
                        reinterpret_cast<LPARAM>(&edited)) != IDOK)
        return false;
    name = edited;
    return true;
}

void showError(HWND owner, const std::string& text) {
    MessageBoxA(owner, text.c_str(), windowCaption, MB_OK | MB_ICONERROR);
}

bool askYesNo(HWND owner, const std::string& text) {
    return MessageBoxA(owner, text.c_str(), windowCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace ambrelink_config
