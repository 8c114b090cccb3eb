// The messages the adapter shows its user. The adapter reports a plug-in it
// cannot load in a message box (or its serious-error dialog), and one that
// crashes later in a message box, with no owner window. On Windows this
// program answers those windows itself, so that it never waits for a click:
// it reads their caption and texts, presses OK, and reports them as its own
// errors. The Linux platform layer shows no windows; it records them, and
// the program reads the records.
#pragma once

#include <string>
#include <vector>

namespace ambrelink_host {

struct AdapterMessage {
    std::string caption;
    std::string text;
};

class AdapterMessageWatch {
public:
    // Watches dialogs created on the calling thread until destroyed (on
    // Linux: every message recorded in the process from now on).
    AdapterMessageWatch();
    ~AdapterMessageWatch();
    AdapterMessageWatch(const AdapterMessageWatch&) = delete;
    AdapterMessageWatch& operator=(const AdapterMessageWatch&) = delete;

    // Messages answered so far, oldest first.
    std::vector<AdapterMessage> messages() const;
};

}  // namespace ambrelink_host
