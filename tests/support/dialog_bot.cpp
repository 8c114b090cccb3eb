#ifdef _WIN32
#include "dialog_bot.h"

#include <chrono>

namespace testing_support {

namespace {

constexpr DWORD pollMilliseconds = 10;
constexpr DWORD settleMilliseconds = 30;
constexpr DWORD initialisationLimitMilliseconds = 2000;
constexpr DWORD commandEffectMilliseconds = 200;
constexpr DWORD closeLimitMilliseconds = 3000;

std::string windowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string classOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool isOurDialog(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() && classOf(window) == "#32770" && IsWindowVisible(window);
}

struct Candidates {
    std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND window, LPARAM param) {
    if (isOurDialog(window)) reinterpret_cast<Candidates*>(param)->windows.push_back(window);
    return TRUE;
}

std::vector<SeenControl> controlsOf(HWND window) {
    std::vector<SeenControl> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back({static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), classOf(child), windowText(child),
                            static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE))});
    return controls;
}

bool sameControls(const std::vector<SeenControl>& a, const std::vector<SeenControl>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].text != b[i].text) return false;
    return true;
}

bool anyButton(const std::vector<SeenControl>& controls) {
    for (const auto& control : controls)
        if (control.className == "Button") return true;
    return false;
}

bool anyStaticText(const std::vector<SeenControl>& controls) {
    for (const auto& control : controls)
        if (control.className == "Static" && !control.text.empty()) return true;
    return false;
}

void waitForClose(HWND window, DWORD milliseconds) {
    for (DWORD waited = 0; IsWindow(window) && waited < milliseconds; waited += pollMilliseconds)
        Sleep(pollMilliseconds);
}

}  // namespace

std::vector<std::string> SeenWindow::staticTexts() const {
    std::vector<std::string> texts;
    for (const auto& control : controls)
        if (control.className == "Static" && !control.text.empty()) texts.push_back(control.text);
    return texts;
}

std::string SeenWindow::textOf(int id) const {
    for (const auto& control : controls)
        if (control.id == id) return control.text;
    return {};
}

bool SeenWindow::hasControl(int id) const {
    for (const auto& control : controls)
        if (control.id == id) return true;
    return false;
}

DialogBot::DialogBot() : DialogBot(Options{}) {}

DialogBot::DialogBot(Options options) : options(std::move(options)) { watcher = std::thread([this] { watch(); }); }

DialogBot::~DialogBot() {
    stopping = true;
    watcher.join();
}

std::vector<SeenWindow> DialogBot::seen() {
    std::unique_lock<std::mutex> guard(lock);
    idle.wait_for(guard, std::chrono::milliseconds(closeLimitMilliseconds + 2000), [this] { return !busy; });
    return records;
}

void DialogBot::watch() {
    while (!stopping) {
        Candidates found;
        EnumWindows(collect, reinterpret_cast<LPARAM>(&found));
        for (HWND window : found.windows) {
            bool known = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                for (HWND old : handled) known = known || old == window;
                if (!known) {
                    handled.push_back(window);
                    busy = true;
                }
            }
            if (!known) handle(window);
        }
        {
            // Forget windows that are gone, so a new one with a reused handle counts.
            std::lock_guard<std::mutex> guard(lock);
            std::erase_if(handled, [](HWND window) { return !IsWindow(window); });
        }
        Sleep(pollMilliseconds);
    }
}

void DialogBot::handle(HWND window) {
    SeenWindow record = read(window);
    // A window without buttons asks nothing of a user (a progress window):
    // it is recorded and left to the program that made it.
    if (!anyButton(record.controls)) {
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(std::move(record));
        busy = false;
        idle.notify_all();
        return;
    }
    if (!options.commandsFirst.empty()) {
        for (int command : options.commandsFirst) PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        Sleep(commandEffectMilliseconds);
        record.stayedOpenAfterCommands = IsWindow(window) && IsWindowVisible(window);
    }
    if (IsWindow(window)) {
        answer(window);
        waitForClose(window, closeLimitMilliseconds);
        record.closedByAnswer = !IsWindow(window);
        // Never leave a test blocked behind a window that did not take the answer.
        while (IsWindow(window) && !stopping) {
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            waitForClose(window, 500);
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(std::move(record));
    busy = false;
    idle.notify_all();
}

// A dialog is shown only after its WM_INITDIALOG, but a message box may be
// activated and shown before its text is put in: wait until the static
// texts are there and have stopped changing.
SeenWindow DialogBot::read(HWND window) {
    SeenWindow record;
    // Read without a message: the window's thread may be busy (a modeless
    // window whose program works on without pumping its messages).
    WCHAR caption[256] = {};
    InternalGetWindowText(window, caption, 256);
    char narrowCaption[512] = {};
    WideCharToMultiByte(CP_ACP, 0, caption, -1, narrowCaption, sizeof narrowCaption, nullptr, nullptr);
    record.caption = narrowCaption;
    std::vector<SeenControl> previous = controlsOf(window);
    for (DWORD waited = 0; waited < initialisationLimitMilliseconds; waited += settleMilliseconds) {
        Sleep(settleMilliseconds);
        if (!IsWindow(window)) break;  // closed by its own program (a modeless window)
        std::vector<SeenControl> now = controlsOf(window);
        // A window without buttons (a progress list) has no text to wait for.
        bool settled = sameControls(previous, now) && (anyStaticText(now) || !anyButton(now));
        previous = std::move(now);
        if (settled) break;
    }
    // A modeless window may be gone by now: keep what it showed while it was up.
    if (IsWindow(window)) record.caption = windowText(window);
    record.style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    record.owner = GetWindow(window, GW_OWNER);
    record.thread = GetWindowThreadProcessId(window, nullptr);
    record.controls = std::move(previous);
    return record;
}

void DialogBot::answer(HWND window) {
    if (options.answer == Answer::EnterKey) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        HWND target = window;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
            (info.hwndFocus == window || IsChild(window, info.hwndFocus)))
            target = info.hwndFocus;
        PostMessageA(target, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageA(target, WM_KEYUP, VK_RETURN, 0xC0000001);
        return;
    }
    LRESULT defaultId = SendMessageA(window, DM_GETDEFID, 0, 0);
    int id = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

}  // namespace testing_support
#endif
