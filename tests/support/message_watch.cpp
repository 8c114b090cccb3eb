#include "message_watch.h"

#ifdef _WIN32
#include "dialog_bot.h"
#else
#include <compat_testing.h>
#endif

namespace testing_support {

#ifdef _WIN32
struct MessageWatch::Watcher {
    DialogBot bot;
};

std::vector<ShownMessage> MessageWatch::shown() {
    std::vector<ShownMessage> messages;
    for (const auto& window : watcher->bot.seen()) {
        std::string text;
        for (const auto& piece : window.staticTexts()) text += piece;
        messages.push_back({window.caption, text, window.thread, window.owner != nullptr});
    }
    return messages;
}
#else
struct MessageWatch::Watcher {};

std::vector<ShownMessage> MessageWatch::shown() {
    std::vector<ShownMessage> messages;
    for (const auto& box : compat::messageBoxes()) messages.push_back({box.caption, box.text, box.thread, box.hadOwner});
    return messages;
}
#endif

MessageWatch::MessageWatch() : watcher(std::make_unique<Watcher>()) {
#ifndef _WIN32
    compat::clearRecordedWindows();
#endif
}

MessageWatch::~MessageWatch() = default;

}  // namespace testing_support
