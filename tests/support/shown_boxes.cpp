#include "shown_boxes.h"

#include <windows.h>

#ifdef _WIN32
#include "dialog_bot.h"
#else
#include <compat_testing.h>
#endif

namespace testing_support {

#ifdef _WIN32
struct ShownBoxes::Watcher {
    testing_support::DialogBot bot;
};

std::vector<ShownBox> ShownBoxes::boxes() {
    std::vector<ShownBox> shown;
    for (const auto& window : watcher->bot.seen()) {
        int buttons = 0;
        bool ok = false;
        for (const auto& control : window.controls) {
            if (control.className != "Button" || !(control.style & WS_VISIBLE)) continue;
            ++buttons;
            ok = ok || (control.id == IDOK && control.text == "OK");
        }
        auto texts = window.staticTexts();
        std::string text;
        for (const auto& piece : texts) text += piece;
        shown.push_back({window.caption, text, buttons == 1 && ok, window.owner != nullptr, window.thread});
    }
    return shown;
}
#else
struct ShownBoxes::Watcher {};

std::vector<ShownBox> ShownBoxes::boxes() {
    std::vector<ShownBox> shown;
    for (const auto& box : compat::messageBoxes())
        shown.push_back({box.caption, box.text, (box.type & 0xF) == MB_OK, box.hadOwner, box.thread});
    return shown;
}
#endif

ShownBoxes::ShownBoxes() : watcher(std::make_unique<Watcher>()) {
#ifndef _WIN32
    compat::clearRecordedWindows();
#endif
}

ShownBoxes::~ShownBoxes() = default;

}  // namespace testing_support
