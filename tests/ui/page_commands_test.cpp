// The page's preset and bank commands through the common file dialogs, and
// the folder they remember.
#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "filter/adapter_filter.h"
#include "registry_catalogue.h"
#include "ui_fixture.h"
#include "vsthost/vst_host.h"

namespace {

using ambrelink::AdapterPropertyPage;
using filter_testing::MadeFilter;
using ui_testing::Opened;
using ui_testing::whatOpens;

// No folder remembered, as on a fresh machine.
void forgetBankPath() { RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink", "BankPath"); }

class PageCommands : public ui_testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        forgetBankPath();
    }
    void TearDown() override {
        forgetBankPath();
        for (IPropertyPage* page : pages) page->Deactivate();
        UiTest::TearDown();
        filter.reset();
    }
    AdapterPropertyPage* pageOn(const std::string& settings) {
        spy.configure(settings);
        filter = std::make_unique<MadeFilter>(entry);
        EXPECT_TRUE(filter->made());
        AdapterPropertyPage* page = makePage(entry);
        bind(page, *filter);
        activate(page);
        return page;
    }
    ambrelink::PluginEntry entry = ui_testing::spyEntry(300, 200);
    std::unique_ptr<MadeFilter> filter;
};

// A folder of its own for the files one test chooses.
std::string freshFolder(const char* name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + name + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string bankPath() {
    char folder[512] = {};
    DWORD bytes = sizeof folder;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink", "BankPath", RRF_RT_REG_SZ, nullptr, folder,
                     &bytes) != ERROR_SUCCESS)
        return "(none)";
    return folder;
}

// What the user saw in the file dialog: its caption, its file types and the
// folder it opened in; then the user chose `fileName` (or cancelled).
struct FileDialogSeen {
    std::string caption;
    std::string firstType;
    std::string folder;
    HWND owner = nullptr;
};

FileDialogSeen runCommand(const std::function<void()> command, const std::string& fileName) {
    FileDialogSeen seen;
    const Opened opened = whatOpens(command, [&](HWND dialog, const Opened&) {
        seen.caption = testing_support::textOf(dialog);
        seen.firstType = testing_support::controlText(dialog, cmb1);
        char folder[MAX_PATH] = {};
        SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        seen.folder = folder;
        if (fileName.empty()) {
            testing_support::clickButton(dialog, IDCANCEL);
            return;
        }
        SendMessageA(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(fileName.c_str()));
        testing_support::clickButton(dialog, IDOK);
    });
    seen.owner = opened.owner;
    return seen;
}

TEST_F(PageCommands, SavingAPresetWritesTheChosenFileWithItsExtensionAndRemembersTheFolder) {
    testing_support::RegistryCatalogue settings;  // takes the Corvantic keys away again
    settings.createEmptyKey();                     // as the configuration program leaves them
    AdapterPropertyPage* page = pageOn("");
    const std::string folder = freshFolder("presets");
    const FileDialogSeen seen = runCommand([&] { page->SavePreset(); }, folder + "\\first");
    EXPECT_EQ("Save settings as...", seen.caption);
    EXPECT_EQ("Settings (*.fxp)", seen.firstType);
    EXPECT_EQ(GetAncestor(page->panel, GA_ROOT), seen.owner);
    EXPECT_TRUE(fileExists(folder + "\\first.fxp"));
    EXPECT_EQ(folder, bankPath());

    // A name that already ends with the extension gets it once more.
    runCommand([&] { page->SavePreset(); }, folder + "\\second.fxp");
    EXPECT_TRUE(fileExists(folder + "\\second.fxp.fxp"));

    // Every later dialog, of any page and command, opens in that folder.
    AdapterPropertyPage* other = makePage(entry);
    bind(other, *filter);
    const FileDialogSeen bank = runCommand([&] { other->LoadBank(); }, "");
    EXPECT_EQ("Load VST Bank...", bank.caption);
    EXPECT_EQ("Settings (*.fxb)", bank.firstType);
    EXPECT_EQ(folder, bank.folder);
}

TEST_F(PageCommands, ACancelledDialogOrAFileThatCannotBeOpenedChangesNothing) {
    testing_support::RegistryCatalogue settings;
    settings.createEmptyKey();
    AdapterPropertyPage* page = pageOn("");
    const std::string folder = freshFolder("cancelled");
    runCommand([&] { page->SaveBank(); }, "");
    EXPECT_EQ("(none)", bankPath());
    const FileDialogSeen seen = runCommand([&] { page->LoadPreset(); }, folder + "\\missing.fxp");
    EXPECT_EQ("Load VST Preset...", seen.caption);
    EXPECT_FALSE(fileExists(folder + "\\missing.fxp"));
    EXPECT_EQ("(none)", bankPath());
}

// The page a thread timer lets go of while a file dialog runs its own
// message loop, as a host closing its settings on a timer of its own would.
AdapterPropertyPage* pageToLetGo = nullptr;
std::atomic<bool> pageLetGo{false};

void CALLBACK letGoOfThePage(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (!pageToLetGo) return;
    pageToLetGo->Deactivate();
    pageToLetGo->SetObjects(0, nullptr);
    pageToLetGo->Release();
    pageToLetGo = nullptr;
    pageLetGo = true;
}

TEST_F(PageCommands, APageLetGoOfWhileItsFileDialogIsUpDoesNothingWhenAFileIsChosen) {
    testing_support::RegistryCatalogue settings;
    settings.createEmptyKey();
    const std::string folder = freshFolder("letgo");
    for (const bool unbindOnly : {true, false}) {
        SCOPED_TRACE(unbindOnly ? "unbound" : "released");
        AdapterPropertyPage* page = pageOn("");
        if (!unbindOnly) pages.pop_back();  // the timer takes the last reference
        pageToLetGo = page;
        pageLetGo = false;
        if (unbindOnly) page->AddRef();  // the fixture keeps one
        const std::string chosen = folder + (unbindOnly ? "\\unbound" : "\\released");
        DeleteFileA((chosen + ".fxb").c_str());  // Wine reuses process numbers, and so folders
        const Opened opened = whatOpens([&] {
            SetTimer(nullptr, 0, 10, letGoOfThePage);
            page->SaveBank();
        },
                                        [&](HWND dialog, const Opened&) {
                                            for (int waited = 0; !pageLetGo && waited < 5000; waited += 10) Sleep(10);
                                            SendMessageA(dialog, CDM_SETCONTROLTEXT, cmb13,
                                                         reinterpret_cast<LPARAM>(chosen.c_str()));
                                            testing_support::clickButton(dialog, IDOK);
                                        });
        EXPECT_EQ(Opened::Kind::dialog, opened.kind);
        EXPECT_TRUE(pageLetGo);
        EXPECT_FALSE(fileExists(chosen + ".fxb"));
        EXPECT_EQ("(none)", bankPath());
        filter.reset();
    }
}

}  // namespace
