// The dialog bot (Windows only): under Wine message boxes and dialogs are
// real windows, and a modal one blocks the thread that showed it until a
// user answers it. While a DialogBot lives, a watcher thread finds each
// dialog window of this process, waits until its WM_INITDIALOG has run,
// records what a user would see (caption and the texts of its controls) and
// answers it, so tests can assert on exactly that. A window without buttons
// (a progress list) asks nothing of a user: it is only recorded.
//
//     testing_support::DialogBot bot;
//     ... code that shows a message box ...
//     auto seen = bot.seen();   // one record per window, oldest first
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct SeenControl {
    int id;
    std::string className;  // "Static", "Edit", "Button", ...
    std::string text;
    DWORD style;
};

struct SeenWindow {
    std::string caption;
    DWORD style = 0;
    HWND owner = nullptr;
    DWORD thread = 0;  // the thread that made the window
    std::vector<SeenControl> controls;  // in the order the dialog made them
    bool stayedOpenAfterCommands = false;  // the window was still up after `commandsFirst`
    bool closedByAnswer = false;           // the answer (button or Enter) closed it

    // Texts of the static controls, in order; for a message box its message.
    std::vector<std::string> staticTexts() const;
    // The text of the control with this identifier ("" when there is none).
    std::string textOf(int id) const;
    bool hasControl(int id) const;
};

class DialogBot {
public:
    enum class Answer {
        DefaultButton,  // the dialog's default button is clicked
        EnterKey,       // Enter is pressed in the control that has the focus
    };
    struct Options {
        // Commands sent to each window before it is answered, e.g. {IDCANCEL}
        // to show that they leave a dialog open.
        std::vector<int> commandsFirst;
        Answer answer = Answer::DefaultButton;
    };

    DialogBot();
    explicit DialogBot(Options options);
    ~DialogBot();
    DialogBot(const DialogBot&) = delete;
    DialogBot& operator=(const DialogBot&) = delete;

    // Every window handled so far, oldest first, once the bot has finished
    // with the one it is answering.
    std::vector<SeenWindow> seen();

private:
    void watch();
    void handle(HWND window);
    SeenWindow read(HWND window);
    void answer(HWND window);

    Options options;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable idle;
    bool busy = false;
    std::vector<SeenWindow> records;
    std::vector<HWND> handled;
    std::thread watcher;
};

}  // namespace testing_support
#endif
