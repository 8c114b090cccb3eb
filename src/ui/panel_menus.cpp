#include "ui/panel_menus.h"

#include <cstdio>

#include "catalog/library_resources.h"
#include "filter/adapter_filter.h"
#include "ui/panel_window.h"
#include "ui/property_page.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

constexpr int32_t flatProgramLimit = 100;
constexpr int32_t programsPerSubmenu = 64;
constexpr int midiChannels = 16;
// Cached program names are 64 bytes; read with room to spare.
constexpr size_t programNameBytes = 80;

// An enabled text item whose identifier and item data are the command.
void appendItem(HMENU menu, int command, const char* text) {
    MENUITEMINFOA item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE | MIIM_DATA;
    item.fType = MFT_STRING;
    item.fState = MFS_ENABLED;
    item.wID = static_cast<UINT>(command);
    item.dwItemData = static_cast<ULONG_PTR>(command);
    item.dwTypeData = const_cast<char*>(text);
    InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item);
}

void appendSubmenu(HMENU menu, HMENU submenu, const char* text) {
    MENUITEMINFOA item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_STATE | MIIM_TYPE | MIIM_SUBMENU;
    item.fType = MFT_STRING;
    item.fState = MFS_ENABLED;
    item.hSubMenu = submenu;
    item.dwTypeData = const_cast<char*>(text);
    InsertMenuItemA(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item);
}

void appendProgram(HMENU menu, VstHost& host, int32_t program) {
    char name[programNameBytes] = {};
    host.getProgramName(program, name);
    name[programNameBytes - 1] = '\0';
    appendItem(menu, program + 1, name);
}

// Shows the menu at the cursor, owned by the panel, and destroys it (with
// its submenus). Returns the chosen command, 0 when dismissed.
int chooseFrom(HMENU menu, HWND panel) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    const int command = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD, cursor.x, cursor.y, 0, panel, nullptr));
    DestroyMenu(menu);
    return command;
}

// The menu ran its own message loop: the host may have taken the page away
// meanwhile (a page that goes destroys its panel first).
bool pageStillThere(HWND panel, AdapterPropertyPage& page) {
    return IsWindow(panel) && pageOfPanel(panel) == &page;
}

}  // namespace

HMENU buildProgramMenu(VstHost& host) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    const int32_t count = host.getNumPrograms();
    if (count < flatProgramLimit) {
        for (int32_t program = 0; program < count; ++program) appendProgram(menu, host, program);
        return menu;
    }
    for (int32_t first = 0; first < count; first += programsPerSubmenu) {
        HMENU block = CreatePopupMenu();
        if (!block) break;
        const int32_t last = count - first > programsPerSubmenu ? first + programsPerSubmenu - 1 : count - 1;
        for (int32_t program = first; program <= last; ++program) appendProgram(block, host, program);
        char label[32];
        std::snprintf(label, sizeof label, "%d..%d", first, first + programsPerSubmenu - 1);
        appendSubmenu(menu, block, label);
    }
    return menu;
}

bool midiPortOfCommand(int command, int32_t& port) {
    if (command == 1) {
        port = -1;
        return true;
    }
    if (command >= 2 && static_cast<UINT>(command - 2) < midiInputNames().count) {
        port = command - 2;
        return true;
    }
    return false;
}

void showToolsMenu(HWND panel, AdapterPropertyPage& page) {
    if (!page.isBound()) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    appendItem(menu, 1, "Load Preset...");
    appendItem(menu, 2, "Save Preset...");
    appendItem(menu, 3, "Load Bank...");
    appendItem(menu, 4, "Save Bank...");
    const int command = chooseFrom(menu, panel);
    if (!pageStillThere(panel, page)) return;
    switch (command) {
    case 1: page.LoadPreset(); break;
    case 2: page.SavePreset(); break;
    case 3: page.LoadBank(); break;
    case 4: page.SaveBank(); break;
    default: break;  // dismissed
    }
}

void showProgramMenu(HWND panel, AdapterPropertyPage& page) {
    VstHost* host = page.filter ? page.filter->host : nullptr;
    if (!host) return;
    HMENU menu = buildProgramMenu(*host);
    if (!menu) return;
    const int command = chooseFrom(menu, panel);
    if (command > 0 && pageStillThere(panel, page) && page.filter && page.filter->host == host) {
        host->setProgram(command - 1);
        // The saved state carries the current program. setProgram itself
        // leaves the flag alone: saving a state switches programs with it.
        page.filter->markStateChanged();
    }
}

void showMidiPortMenu(HWND panel, AdapterPropertyPage& page) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    appendItem(menu, 1, "(none)");
    const MidiInputNames& devices = midiInputNames();
    for (UINT device = 0; device < devices.count; ++device)
        appendItem(menu, static_cast<int>(device) + 2, devices.names[device]);
    const int command = chooseFrom(menu, panel);
    int32_t port = -1;
    if (pageStillThere(panel, page) && midiPortOfCommand(command, port)) page.SetMidiPort(port);
}

void showMidiChannelMenu(HWND panel, AdapterPropertyPage& page) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (int channel = 1; channel <= midiChannels; ++channel) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", channel);
        appendItem(menu, channel, text);
    }
    const int command = chooseFrom(menu, panel);
    if (command >= 1 && command <= midiChannels && pageStillThere(panel, page)) page.SetMidiChannel(command - 1);
}

}  // namespace ambrelink
