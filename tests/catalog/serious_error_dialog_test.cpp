// The serious-error dialog as a user meets it: natively through the
// stand-in's record of the dialog, under Wine as a real window.
#include "catalog/library_state.h"
#include "catalog/serious_error_dialog.h"

#include <windows.h>

#ifdef _WIN32
#include "dialog_bot.h"
#else
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ambrelink::showSeriousErrorDialog;

// The dialog code finds its template through the global moduleInstance, so each test points it at
// the test program and restores the former value afterwards.
class SeriousErrorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        savedInstance = ambrelink::moduleInstance;
        ambrelink::moduleInstance = GetModuleHandleA(nullptr);  // the program carries the template
    }
    void TearDown() override {
        ambrelink::moduleInstance = savedInstance;
#ifndef _WIN32
        // The commands set by a test outlive it, so they are put back to a plain OK for the next
        // dialog.
        compat::setDialogCommands({IDOK});
#endif
    }
    HINSTANCE savedInstance = nullptr;
};

#ifndef _WIN32
TEST_F(SeriousErrorDialog, ShowsTemplate168WithTheNameAndEndsOnOk) {
    compat::clearRecordedWindows();
    // Static storage keeps the text alive after the call, as seriousErrorName is still compared
    // once the dialog has closed.
    static const char name[] = "Broken Reverb";
    showSeriousErrorDialog(name);
    auto shown = compat::dialogs();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(168u, shown[0].templateId);
    EXPECT_FALSE(shown[0].hadOwner);
    EXPECT_EQ("Broken Reverb", shown[0].items[1001]);
    EXPECT_TRUE(shown[0].ended);
    EXPECT_EQ(0, shown[0].result);
    EXPECT_EQ(name, ambrelink::seriousErrorName);  // kept after the dialog closed
}

TEST_F(SeriousErrorDialog, OtherCommandsLeaveItOpen) {
    compat::clearRecordedWindows();
    // The last IDCANCEL comes after OK and must not be among the pressed commands: of five given,
    // four are recorded.
    compat::setDialogCommands({IDCANCEL, 1001, 1002, IDOK, IDCANCEL});
    showSeriousErrorDialog("Broken Reverb");
    auto shown = compat::dialogs();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ((std::vector<int>{IDCANCEL, 1001, 1002, IDOK}), shown[0].pressed);  // only OK ended it
    EXPECT_TRUE(shown[0].ended);

    // The record is cleared so that index 0 below is the second dialog. With IDCANCEL as its only
    // command, it must remain open.
    compat::clearRecordedWindows();
    compat::setDialogCommands({IDCANCEL});
    showSeriousErrorDialog("Broken Reverb");
    EXPECT_FALSE(compat::dialogs().at(0).ended);
}
#endif

#ifdef _WIN32
using testing_support::DialogBot;

// In template order, because the test compares the whole sequence. The two adjacent literals at
// the end form one text. The template's last label is left out and checked by fragments instead.
const std::vector<std::string> templateTexts = {
    "The following plug-in:-",
    "caused a serious error during load.  The cause may be one of the following:-",
    "* The plug-in is not installed correctly.",
    "* Your computer is low on memory or other resources.",
    "* There is a problem with the plug-in's copyprotection.",
    "* The plug-in is incompatible with Ambrelink.",
    "The Configuration Wizard has disabled this plug-in in Ambrelink, and will attempt to continue normally. "
    "However, it may have become unstable - if this is the case, reboot your system and re-run this Wizard.",
};

TEST_F(SeriousErrorDialog, ShowsTheFixedTextsAndThePluginNameAndClosesOnOk) {
    // The bot has to exist before the dialog is shown, since the test gets control back only after
    // the dialog has been answered.
    DialogBot bot;
    static const char name[] = "Broken Reverb";
    showSeriousErrorDialog(name);
    auto seen = bot.seen();
    ASSERT_EQ(1u, seen.size());
    const auto& dialog = seen[0];
    EXPECT_EQ("Ambrelink: Serious error", dialog.caption);
    EXPECT_EQ(nullptr, dialog.owner);
    auto texts = dialog.staticTexts();
    // Seven fixed texts plus the support text make eight. The check is fatal because the range
    // below stops one short of the end and back() needs an element.
    ASSERT_EQ(templateTexts.size() + 1, texts.size());
    EXPECT_EQ(templateTexts, std::vector<std::string>(texts.begin(), texts.end() - 1));
    const std::string& support = texts.back();
    EXPECT_NE(std::string::npos, support.find("uninstall the plug-in")) << support;
    EXPECT_NE(std::string::npos, support.find("support@ambrelink.invalid")) << support;
    EXPECT_NE(std::string::npos, support.find("plug-in's developer")) << support;
    EXPECT_EQ(name, dialog.textOf(1001));
    EXPECT_EQ("OK", dialog.textOf(IDOK));
    EXPECT_TRUE(dialog.closedByAnswer);
    EXPECT_EQ(name, ambrelink::seriousErrorName);
}

TEST_F(SeriousErrorDialog, EnterClosesItAndOtherCommandsLeaveItOpen) {
    // The bot sends the four commands first and presses Enter afterwards, so both results come
    // from one dialog. Enter works through the default button, which is OK.
    DialogBot bot({{IDCANCEL, 1001, 1002, 7}, DialogBot::Answer::EnterKey});
    showSeriousErrorDialog("Broken Reverb");
    auto seen = bot.seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_TRUE(seen[0].stayedOpenAfterCommands);
    EXPECT_TRUE(seen[0].closedByAnswer);
}

TEST_F(SeriousErrorDialog, ANameWiderThanTheFieldIsKeptWholeAndScrolls) {
    DialogBot bot;
    // More than 200 characters, far wider than the edit field. Reading back the whole name shows
    // that the field scrolls instead of cutting the text at its width.
    std::string name = "A plug-in with a very long name that cannot fit into the field of the dialog " + std::string(150, 'x');
    showSeriousErrorDialog(name.c_str());
    auto seen = bot.seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(name, seen[0].textOf(1001));
}
#endif

}  // namespace
