// On Linux the platform layer shows no windows: it records the adapter's
// message boxes and dialogs inside the process (the adapter and this
// program share it), and the program reads them from there. A dialog is
// recorded by its resource number with the texts its procedure put in, so
// the adapter's dialogs are described here by the captions and texts of
// their templates.
#include "adapter_messages.h"

#include <compat_testing.h>

namespace ambrelink_host {
namespace {

// Dialog 168: the adapter's serious-error dialog, which names the plug-in
// that faulted while it was loaded in its edit field 1001.
constexpr uintptr_t seriousErrorDialog = 168;
constexpr int seriousErrorNameField = 1001;
// Dialog 169: self-registration's progress list (list box 1004).
constexpr uintptr_t registrationProgressDialog = 169;
constexpr int registrationProgressList = 1004;

AdapterMessage describeDialog(const compat::RecordedDialog& dialog) {
    auto itemText = [&](int id) {
        auto found = dialog.items.find(id);
        return found == dialog.items.end() ? std::string() : found->second;
    };
    if (dialog.templateId == seriousErrorDialog)
        return {"Ambrelink: Serious error",
                "The following plug-in:- " + itemText(seriousErrorNameField) + " caused a serious error during load."};
    std::string texts;
    if (dialog.templateId == registrationProgressDialog) {
        auto lines = dialog.listLines.find(registrationProgressList);
        if (lines != dialog.listLines.end())
            for (const std::string& line : lines->second) texts += (texts.empty() ? "" : " ") + line;
        return {"Registering VST plug-ins...", texts};
    }
    for (const auto& [id, text] : dialog.items) texts += (texts.empty() ? "" : " ") + text;
    return {"dialog " + std::to_string(dialog.templateId), texts};
}

}  // namespace

AdapterMessageWatch::AdapterMessageWatch() { compat::clearRecordedWindows(); }
AdapterMessageWatch::~AdapterMessageWatch() = default;

std::vector<AdapterMessage> AdapterMessageWatch::messages() const {
    std::vector<AdapterMessage> seen;
    for (const auto& box : compat::messageBoxes()) seen.push_back({box.caption, box.text});
    for (const auto& dialog : compat::dialogs()) seen.push_back(describeDialog(dialog));
    return seen;
}

}  // namespace ambrelink_host
