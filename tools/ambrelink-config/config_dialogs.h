// The configuration window's small dialogs: the folder to scan, the work
// in progress, the summary of what was done, and a new name.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace ambrelink_config {

inline constexpr char windowCaption[] = "Ambrelink configuration";

// The folder to scan: the offered folders are listed, the first chosen.
// False when the user cancels.
bool chooseScanFolder(HWND owner, const std::vector<std::string>& offered, std::string& folder);

// What a job reports while it runs: a step of a known count with the item
// under way ("probing ...").
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void step(size_t index, size_t count, const std::string& item) = 0;
};

// Runs `job` on a thread of its own while a modal progress window with the
// title shows its steps; the window's thread keeps handling messages. With
// `cancellable`, Cancel (or Esc) sets the flag the job is given, and the
// window closes once the job has returned.
void runWithProgress(HWND owner, const std::string& title, bool cancellable,
                     const std::function<void(ProgressSink&, const std::atomic<bool>& cancel)>& job);

// What was done: one line of summary and the details below it.
void showSummary(HWND owner, const std::string& caption, const std::string& line, const std::string& details);

// A new name for a plug-in, starting from its current one; false on Cancel.
bool askNewName(HWND owner, std::string& name);

// A message over the window: an error, or a question answered yes or no.
void showError(HWND owner, const std::string& text);
bool askYesNo(HWND owner, const std::string& text);

}  // namespace ambrelink_config
