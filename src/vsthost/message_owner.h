// The window that owns the messages the library shows on this thread. A
// command run from a window (the property page's file commands) names it for
// as long as it runs, so the messages it causes are modal to that window and
// the window cannot be closed under the running command. Without one the
// messages have no owner.
#pragma once

#include <windows.h>

namespace ambrelink {

HWND messageOwner();

class MessageOwnerScope {
public:
    explicit MessageOwnerScope(HWND owner);
    ~MessageOwnerScope();
    MessageOwnerScope(const MessageOwnerScope&) = delete;
    MessageOwnerScope& operator=(const MessageOwnerScope&) = delete;

private:
    HWND previous;
};

}  // namespace ambrelink
