// Message boxes and modal dialogs for a build without windows: each is
// recorded for tests, and a dialog's procedure really runs (WM_INITDIALOG,
// then the scripted commands) so tests see what it put into its items.
// Timers without a window are kept per thread and fire as WM_TIMER messages
// when that thread pumps its messages.
#include <windows.h>

#include <compat_testing.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace {

// Guards the records, the scripted commands, the pending action and the list of modeless dialogs.
// It is not recursive, so it must not be held while a dialog procedure or an action runs.
std::mutex recordsLock;
std::vector<compat::RecordedMessageBox> messageBoxRecords;
std::vector<compat::RecordedDialog> dialogRecords;
// Pressed in this order in each modal dialog until the dialog ends; by default just the OK button.
std::vector<int> dialogCommands{IDOK};
// Used up by the next message box.
std::function<void()> whileNextMessageBoxIsUp;

// A running dialog; its address is the dialog's window handle.
struct ModalDialog {
    compat::RecordedDialog record;
};

// Modeless dialogs from CreateDialogParamA until DestroyWindow.
std::vector<ModalDialog*> modelessDialogs;

// One windowless timer; `due` is the earliest moment at which a pump may report it.
struct Timer {
    UINT_PTR id;
    UINT period;
    TIMERPROC procedure;
    std::chrono::steady_clock::time_point due;
};

struct ThreadQueue {
    std::list<Timer> timers;
    std::deque<MSG> posted;
    bool quit = false;
};

// Touched only by its own thread, so it needs no lock. Other threads reach it through
// crossThreadPosts.
thread_local ThreadQueue threadQueue;
// Timers without a window are numbered per thread, from 32767 down, as the
// platform does: two threads may hold timers with the same identifier.
constexpr UINT_PTR firstTimerId = 32767;
thread_local UINT_PTR nextTimerId = firstTimerId;

// Guards crossThreadPosts, where messages wait under the target's thread identifier until that
// thread next peeks.
std::mutex postedLock;
std::map<DWORD, std::deque<MSG>> crossThreadPosts;

}  // namespace

extern "C" {

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::function<void()> whileUp;
    {
        std::lock_guard<std::mutex> guard(recordsLock);
        messageBoxRecords.push_back(
            {caption ? caption : "Error", text ? text : "", type, owner != nullptr, GetCurrentThreadId()});
        // Swapping with an empty function takes the action out under the lock, so it runs for one
        // box only, even if it opens another.
        whileUp.swap(whileNextMessageBoxIsUp);
    }
    // Runs without the lock, so the action may itself call messageBoxes() or show a box. The
    // current box is already recorded by then.
    if (whileUp) whileUp();
    return IDOK;
}

// Runs the dialog to its end within this call. The record is added only afterwards, so a dialog
// opened from this one's procedure is listed before it, and dialogs() does not show a modal dialog
// still running.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param) {
    ModalDialog dialog;
    dialog.record.templateId = IS_INTRESOURCE(templateName) ? reinterpret_cast<uintptr_t>(templateName) : 0;
    dialog.record.hadOwner = owner != nullptr;
    dialog.record.ended = false;
    // Stays the result if the procedure never calls EndDialog, since running out of commands
    // closes the dialog as well.
    dialog.record.result = -1;
    std::vector<int> commands;
    {
        std::lock_guard<std::mutex> guard(recordsLock);
        // A copy, so a procedure that calls setDialogCommands changes later dialogs and not this
        // one.
        commands = dialogCommands;
    }
    HWND window = reinterpret_cast<HWND>(&dialog);
    if (procedure) {
        procedure(window, WM_INITDIALOG, 0, param);
        for (int command : commands) {
            // Checked before each command, because WM_INITDIALOG or an earlier command may have
            // ended the dialog. With commands 5 and 1, a dialog ended by 5 never sees 1.
            if (dialog.record.ended) break;
            dialog.record.pressed.push_back(command);
            procedure(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
        }
    }
    std::lock_guard<std::mutex> guard(recordsLock);
    dialogRecords.push_back(dialog.record);
    return dialog.record.result;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param) {
    auto* dialog = new ModalDialog;
    dialog->record.templateId = IS_INTRESOURCE(templateName) ? reinterpret_cast<uintptr_t>(templateName) : 0;
    dialog->record.hadOwner = owner != nullptr;
    dialog->record.ended = false;
    dialog->record.result = 0;
    dialog->record.modeless = true;
    {
        std::lock_guard<std::mutex> guard(recordsLock);
        // Listed before WM_INITDIALOG is sent, so the procedure already finds its own dialog in
        // dialogs().
        modelessDialogs.push_back(dialog);
    }
    if (procedure) procedure(reinterpret_cast<HWND>(dialog), WM_INITDIALOG, 0, param);
    return reinterpret_cast<HWND>(dialog);
}

// The handle is looked up by address before it is dereferenced, so an unknown handle, a modal
// dialog's or one already destroyed just fails. The record is copied out before the dialog is
// deleted, which keeps it visible to tests.
BOOL DestroyWindow(HWND window) {
    auto* dialog = reinterpret_cast<ModalDialog*>(window);
    std::lock_guard<std::mutex> guard(recordsLock);
    auto found = std::find(modelessDialogs.begin(), modelessDialogs.end(), dialog);
    if (found == modelessDialogs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    modelessDialogs.erase(found);
    dialog->record.destroyed = true;
    dialogRecords.push_back(dialog->record);
    delete dialog;
    return TRUE;
}

BOOL UpdateWindow(HWND window) { return window ? TRUE : FALSE; }

LRESULT SendDlgItemMessageA(HWND window, int item, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return 0;
    auto* dialog = reinterpret_cast<ModalDialog*>(window);
    std::lock_guard<std::mutex> guard(recordsLock);
    // Creates an empty list the first time an item is addressed, so even LB_GETCOUNT on an unused
    // item leaves an entry in the record.
    auto& lines = dialog->record.listLines[item];
    switch (message) {
    case LB_ADDSTRING:
        lines.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        // The index of the new line, counted from 0.
        return static_cast<LRESULT>(lines.size() - 1);
    case LB_SETCURSEL:
        // An index of -1 means no selection and is accepted. With three lines, -1 to 2 are valid
        // and 3 is refused without changing the recorded selection.
        if (static_cast<int>(wParam) < -1 || static_cast<int>(wParam) >= static_cast<int>(lines.size())) return LB_ERR;
        dialog->record.listSelections[item] = static_cast<int>(wParam);
        // Clearing the selection returns LB_ERR although it succeeded, as a Windows list box does.
        return static_cast<int>(wParam) == -1 ? LB_ERR : static_cast<LRESULT>(wParam);
    case LB_GETCOUNT: return static_cast<LRESULT>(lines.size());
    default: return 0;
    }
}

// Only marks the record: DialogBoxParamA notices the mark once the procedure returns, and sends no
// further commands.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (!dialog) return FALSE;
    auto* modal = reinterpret_cast<ModalDialog*>(dialog);
    modal->record.ended = true;
    modal->record.result = result;
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text) {
    if (!dialog) return FALSE;
    reinterpret_cast<ModalDialog*>(dialog)->record.items[item] = text ? text : "";
    return TRUE;
}

// The capacity includes the terminator: "Hello" with a capacity of 5 is stored as "Hell" and
// returns 4. An item never set reads as empty text.
UINT GetDlgItemTextA(HWND dialog, int item, LPSTR text, int capacity) {
    if (!dialog || !text || capacity <= 0) return 0;
    const auto& items = reinterpret_cast<ModalDialog*>(dialog)->record.items;
    auto found = items.find(item);
    std::string value = found == items.end() ? std::string() : found->second;
    size_t copied = std::min<size_t>(value.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(text, value.data(), copied);
    text[copied] = '\0';
    return static_cast<UINT>(copied);
}

// Registers a timer for the calling thread only, which must pump messages for it to fire. Returns
// its new identifier, or 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
    if (window) return 0;  // the stand-in has no windows
    (void)id;  // without a window Windows ignores the given identifier and makes a new one
    auto& timers = threadQueue.timers;
    auto inUse = [&timers](UINT_PTR candidate) {
        for (const Timer& timer : timers)
            if (timer.id == candidate) return true;
        return false;
    };
    UINT_PTR timerId = 0;
    // Tries each identifier at most once. The counter runs on from the last one handed out, so a
    // killed timer's number is not reused until the count has wrapped.
    for (UINT_PTR tried = 0; tried < firstTimerId && !timerId; ++tried) {
        const UINT_PTR candidate = nextTimerId;
        // Wraps from 1 to 32767 and skips 0, which would read as failure.
        nextTimerId = candidate > 1 ? candidate - 1 : firstTimerId;
        if (!inUse(candidate)) timerId = candidate;
    }
    if (!timerId) return 0;
    if (milliseconds < 10) milliseconds = 10;  // USER_TIMER_MINIMUM
    timers.push_back(
        {timerId, milliseconds, procedure, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)});
    return timerId;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    if (window) return FALSE;
    // Only the thread that made a timer can kill it.
    auto& timers = threadQueue.timers;
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->id == id) {
            timers.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Offers posted messages first and due timers only when none are waiting. The window and message
// range are ignored, so the caller gets whatever is next.
BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT remove) {
    if (!msg) return FALSE;
    ThreadQueue& queue = threadQueue;
    {
        std::lock_guard<std::mutex> guard(postedLock);
        auto& incoming = crossThreadPosts[GetCurrentThreadId()];
        while (!incoming.empty()) {
            // Moved into the thread's own queue in posting order, so the shared lock is held only
            // briefly and a peek without removal can leave the message there.
            queue.posted.push_back(incoming.front());
            incoming.pop_front();
        }
    }
    if (!queue.posted.empty()) {
        *msg = queue.posted.front();
        if (remove & PM_REMOVE) queue.posted.pop_front();
        return TRUE;
    }
    auto now = std::chrono::steady_clock::now();
    // Timers are tried in the order they were made, so the older one wins when two are due.
    for (auto& timer : queue.timers) {
        if (timer.due <= now) {
            *msg = MSG{};
            msg->message = WM_TIMER;
            msg->wParam = timer.id;
            // The procedure travels in lParam, where DispatchMessageA finds it; for a timer
            // without one it is zero and the caller handles the message.
            msg->lParam = reinterpret_cast<LPARAM>(timer.procedure);
            msg->time = GetTickCount();
            // Counted from now and not from the old due time, so missed ticks are dropped: a 100
            // ms timer due at 100 and pumped at 350 fires once and is next due at 450. Without
            // PM_REMOVE it stays due.
            if (remove & PM_REMOVE) timer.due = now + std::chrono::milliseconds(timer.period);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
    while (!PeekMessageA(msg, window, first, last, PM_REMOVE)) Sleep(1);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg && msg->message == WM_TIMER && msg->lParam) {
        // A timer may have been killed between Peek and Dispatch; only live ones fire.
        for (const auto& timer : threadQueue.timers) {
            if (timer.id == msg->wParam) {
                reinterpret_cast<TIMERPROC>(msg->lParam)(nullptr, WM_TIMER, msg->wParam, msg->time);
                // The callback may have killed this timer, so the loop must not step on from it.
                break;
            }
        }
    }
    return 0;
}

// Works for the calling thread too. Success is reported for any thread identifier; the message
// just waits until such a thread peeks.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> guard(postedLock);
    MSG msg{};
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    crossThreadPosts[threadId].push_back(msg);
    return TRUE;
}

// Queued like other posts, so messages posted earlier are still delivered before the loop ends.
// The exit code arrives in wParam.
void PostQuitMessage(int exitCode) { PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

}  // extern "C"

namespace compat {

std::vector<RecordedMessageBox> messageBoxes() {
    std::lock_guard<std::mutex> guard(recordsLock);
    return messageBoxRecords;
}

// Returns copies: finished dialogs in the order they ended, then the modeless ones still open, in
// their present state.
std::vector<RecordedDialog> dialogs() {
    std::lock_guard<std::mutex> guard(recordsLock);
    std::vector<RecordedDialog> all = dialogRecords;
    for (const ModalDialog* open : modelessDialogs) all.push_back(open->record);
    return all;
}

// Modeless dialogs still open stay listed, and the scripted commands and pending action are kept.
void clearRecordedWindows() {
    std::lock_guard<std::mutex> guard(recordsLock);
    messageBoxRecords.clear();
    dialogRecords.clear();
}

void setWhileNextMessageBoxIsUp(std::function<void()> action) {
    std::lock_guard<std::mutex> guard(recordsLock);
    whileNextMessageBoxIsUp = std::move(action);
}

// Stays in force for later modal dialogs until replaced. With an empty list a procedure gets
// WM_INITDIALOG only.
void setDialogCommands(std::vector<int> commandIds) {
    std::lock_guard<std::mutex> guard(recordsLock);
    dialogCommands = std::move(commandIds);
}

}  // namespace compat
