// What the user-interface tests share: the library's resources made from
// the test program's own module, a visible top-level window to put pages
// and editors in, filters on our test plug-ins, and a way to see what a
// click opens (a menu or a dialog) and to answer it as a user.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalog/library_resources.h"
#include "catalog/plugin_entry.h"
#include "filter_fixture.h"
#include "spy_log.h"
#include "ui/property_page.h"
#include "window_watch.h"

namespace ui_testing {

using testing_support::MenuItemSeen;
using testing_support::SpyLog;

// MIDI input devices for one test (Wine has none): the library's list of
// device names shows these until the object goes.
class MidiDevices {
public:
    explicit MidiDevices(std::initializer_list<const char*> names);
    ~MidiDevices();
    MidiDevices(const MidiDevices&) = delete;
    MidiDevices& operator=(const MidiDevices&) = delete;

private:
    ambrelink::MidiInputNames saved;
    char (*storage)[ambrelink::midiInputNameBytes];
};

// A catalogue entry for the spy with this editor size.
ambrelink::PluginEntry spyEntry(int editorWidth, int editorHeight);

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A page made the way its factory makes it, held by one reference.
    ambrelink::AdapterPropertyPage* makePage(const ambrelink::PluginEntry& entry);
    // Binds the page to the filter, as a host's SetObjects does.
    void bind(ambrelink::AdapterPropertyPage* page, filter_testing::MadeFilter& filter);
    // Activates the page in the test window at (0, 0).
    void activate(ambrelink::AdapterPropertyPage* page);

    // Dispatches this thread's messages for a while (paints, timers).
    void pump(DWORD milliseconds = 50);

    HWND parent = nullptr;
    SpyLog spy;
    std::vector<IPropertyPage*> pages;
};

// What an action opened, as a user saw it: a menu with its items, or a
// dialog with its caption; `answer` closed it again (a menu is dismissed
// unless answer chose an item; a dialog is closed with OK unless answer
// closed it).
struct Opened {
    enum class Kind { nothing, menu, dialog } kind = Kind::nothing;
    std::vector<MenuItemSeen> menu;
    std::string caption;
    HWND owner = nullptr;
};
using Answer = std::function<void(HWND window, const Opened& seen)>;
Opened whatOpens(const std::function<void()>& action, const Answer& answer = nullptr);

// Client-area mouse messages to a window, as a click or drag there gives.
void click(HWND window, UINT message, int x, int y);

}  // namespace ui_testing
