// The page's commands behind the Tools menu and the MIDI menus: preset and
// bank files through the common file dialogs, with the folder remembered in
// "BankPath", and the MIDI port and channel, stored for the catalogue entry.
#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "catalog/midi_defaults.h"
#include "filter/adapter_filter.h"
#include "filter/filter_faces.h"
#include "ui/property_page.h"
#include "vsthost/message_owner.h"
#include "vsthost/vst_host.h"

namespace ambrelink {

struct AdapterPropertyPage::FileCommand {
    bool save;
    const char* title;
    const char* filter;     // pairs of display text and pattern, each ending in a zero
    const char* extension;  // appended to a chosen name, or null
    const char* mode;
    void (VstHost::*operation)(std::FILE*);
};

namespace {

constexpr char settingsKeyPath[] = "Software\\Corvantic\\Ambrelink";
constexpr char bankPathValue[] = "BankPath";
// "BankPath" is read into this many bytes; one more keeps it terminated.
constexpr DWORD bankPathBytes = 255;
// The name buffer, and the length the dialog is told: a chosen name has at
// most 199 characters, so an appended extension still fits.
constexpr size_t fileNameBytes = 256;
constexpr DWORD fileNameAnnounced = 200;

// The string literals end in one zero of their own after the last pattern.
constexpr char presetFilter[] = "Settings (*.fxp)\0*.fxp\0All Files (*.*)\0*.*\0";
constexpr char bankFilter[] = "Settings (*.fxb)\0*.fxb\0All Files (*.*)\0*.*\0";

const AdapterPropertyPage::FileCommand loadPresetCommand{false, "Load VST Preset...", presetFilter, nullptr, "rb",
                                                         &VstHost::loadPreset};
const AdapterPropertyPage::FileCommand savePresetCommand{true, "Save settings as...", presetFilter, ".fxp", "wb",
                                                         &VstHost::savePreset};
const AdapterPropertyPage::FileCommand loadBankCommand{false, "Load VST Bank...", bankFilter, nullptr, "rb",
                                                       &VstHost::loadBank};
const AdapterPropertyPage::FileCommand saveBankCommand{true, "Save settings as...", bankFilter, ".fxb", "wb",
                                                       &VstHost::saveBank};

// The folder of the last preset or bank file, or an empty text.
void readBankPath(char (&folder)[bankPathBytes + 1]) {
    std::memset(folder, 0, sizeof folder);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, settingsKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    DWORD type = 0;
    DWORD bytes = bankPathBytes;
    const LSTATUS read =
        RegQueryValueExA(key, bankPathValue, nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
    RegCloseKey(key);
    // A value too long for the buffer, or not a text, is no folder.
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) std::memset(folder, 0, sizeof folder);
    folder[bankPathBytes] = '\0';
}

// Remembers the folder of the chosen file (without its trailing backslash).
void rememberBankPath(const char* fileName) {
    const char* lastBackslash = std::strrchr(fileName, '\\');
    if (!lastBackslash) return;
    char folder[fileNameBytes] = {};
    std::memcpy(folder, fileName, static_cast<size_t>(lastBackslash - fileName));
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, settingsKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, bankPathValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                   static_cast<DWORD>(std::strlen(folder) + 1));
    RegCloseKey(key);
}

// Keeps a page alive while one of its commands runs a message loop (a file
// dialog, a message box), in which the host may let go of it.
class PageHold {
public:
    explicit PageHold(AdapterPropertyPage& held) : page(held) { page.NonDelegatingAddRef(); }
    ~PageHold() { page.NonDelegatingRelease(); }
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;

private:
    AdapterPropertyPage& page;
};

// The same for the filter, through the link the page holds: it stays alive
// until the command is over, even if the page lets go of it meanwhile.
class FilterHold {
public:
    explicit FilterHold(IAdapterPageLink* link) : held(link) {
        if (held) held->AddRef();
    }
    ~FilterHold() {
        if (held) held->Release();
    }
    FilterHold(const FilterHold&) = delete;
    FilterHold& operator=(const FilterHold&) = delete;

private:
    IAdapterPageLink* const held;
};

// The page's top-level window, which owns what a command shows; null while
// the page shows nothing.
HWND ownerOf(HWND panel) { return panel ? GetAncestor(panel, GA_ROOT) : nullptr; }

// Runs the common Open or Save dialog from comdlg32, loaded for the dialog
// only. The library does not import it: comdlg32 brings comctl32 and
// shell32, whose start-up registers window classes, and doing that while a
// host loads this library (under the system's loader lock) can hang a host
// whose other thread is making its first window at that moment.
BOOL runFileDialog(bool save, OPENFILENAMEA& dialog) {
    using FileDialogProc = BOOL(WINAPI*)(LPOPENFILENAMEA);
    HMODULE dialogs = LoadLibraryA("comdlg32.dll");
    if (!dialogs) return FALSE;
    const auto show =
        reinterpret_cast<FileDialogProc>(GetProcAddress(dialogs, save ? "GetSaveFileNameA" : "GetOpenFileNameA"));
    const BOOL chosen = show ? show(&dialog) : FALSE;
    FreeLibrary(dialogs);
    return chosen;
}

}  // namespace

void AdapterPropertyPage::LoadPreset() { runFileCommand(loadPresetCommand); }
void AdapterPropertyPage::SavePreset() { runFileCommand(savePresetCommand); }
void AdapterPropertyPage::LoadBank() { runFileCommand(loadBankCommand); }
void AdapterPropertyPage::SaveBank() { runFileCommand(saveBankCommand); }

void AdapterPropertyPage::runFileCommand(const FileCommand& command) {
    if (!filter || !filter->host) return;
    // The dialog runs its own message loop, in which the host may still let
    // go of the page or unbind it (a timer of its own, say): the page lives
    // until the command ends and acts only if it is still bound then.
    PageHold pageHold(*this);
    // The dialog and the messages of the operation are owned by the page's
    // top-level window, so the host's frame cannot be closed under the
    // running command.
    HWND owner = ownerOf(panel);

    char folder[bankPathBytes + 1];
    readBankPath(folder);
    char fileName[fileNameBytes] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = command.filter;
    dialog.nFilterIndex = 0;
    dialog.lpstrFile = fileName;
    dialog.nMaxFile = fileNameAnnounced;
    dialog.lpstrInitialDir = folder[0] ? folder : nullptr;
    dialog.lpstrTitle = command.title;
    dialog.Flags = OFN_LONGNAMES;
    const BOOL chosen = runFileDialog(command.save, dialog);
    if (!chosen || !filter || !filter->host) return;
    // A refusal's message box runs a message loop too: the filter stays
    // alive until the operation is over, even if the page lets go of it.
    FilterHold filterHold(link);
    VstHost* const host = filter->host;
    if (!IsWindow(owner)) owner = nullptr;
    fileName[fileNameBytes - 1] = '\0';
    if (command.extension)
        std::strncat(fileName, command.extension, fileNameBytes - 1 - std::strlen(fileName));

    std::FILE* file = std::fopen(fileName, command.mode);
    if (!file) return;
    {
        MessageOwnerScope messages(owner);
        (host->*command.operation)(file);
    }
    std::fclose(file);
    rememberBankPath(fileName);
}

void AdapterPropertyPage::SetMidiPort(int32_t port) {
    if (!filter) return;
    // A device that cannot be opened shows a message, owned by the page's
    // top-level window; the host may still unbind or let go of the page in
    // its message loop, so page and filter are held, and the default is
    // written to the entry (which outlives both) afterwards.
    PageHold pageHold(*this);
    FilterHold filterHold(link);
    const PluginEntry& entry = *filter->entry;
    {
        MessageOwnerScope messages(ownerOf(panel));
        filter->midiInput.choosePort(port);
    }
    storeDefaultMidiPort(entry, port);
}

void AdapterPropertyPage::SetMidiChannel(int32_t channel) {
    if (!filter) return;
    filter->midiInput.chooseChannel(channel);
    storeDefaultMidiChannel(*filter->entry, channel);
}

}  // namespace ambrelink
