// The message boxes shown from construction on, read the way each build
// can: natively from the stand-in's records, under Wine by the dialog bot
// (which also answers them). Each says which thread showed it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ShownMessage {
    std::string caption;
    std::string text;  // under Wine: the window's static texts, joined
    DWORD thread;
    bool hadOwner;
};

class MessageWatch {
public:
    MessageWatch();
    ~MessageWatch();
    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    std::vector<ShownMessage> shown();

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher;
};

}  // namespace testing_support
