// What the stand-in offers tests beyond the Windows calls: the message boxes
// and dialogs it recorded, scripted dialog answers, MIDI input devices, and a
// way to start from an empty registry.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compat_base.h"
#include "compat_com.h"

namespace compat {

struct RecordedMessageBox {
    std::string caption;
    std::string text;
    UINT type;
    bool hadOwner;
    DWORD thread;  // the thread that showed it
};

struct RecordedDialog {
    uintptr_t templateId;            // the resource number, or 0 for a named template
    bool hadOwner;
    std::map<int, std::string> items;  // texts the dialog procedure put into its items
    std::vector<int> pressed;          // command identifiers sent, in order
    bool ended;                        // EndDialog was called
    INT_PTR result;                    // the value given to EndDialog
    bool modeless = false;             // made by CreateDialogParamA
    bool destroyed = false;            // a modeless dialog that DestroyWindow ended
    std::map<int, std::vector<std::string>> listLines;  // lines added to list boxes, by item
    std::map<int, int> listSelections;                  // the line each list box selected last
};

// Message boxes and dialogs shown since the last clear, oldest first. A
// modeless dialog is listed from its creation on, as it stands now.
std::vector<RecordedMessageBox> messageBoxes();
std::vector<RecordedDialog> dialogs();
void clearRecordedWindows();

// What happens on the showing thread while the next message box is up,
// before it is answered: a real box runs the thread's messages (its timers,
// the host's own windows) until the user presses OK. Runs once.
void setWhileNextMessageBoxIsUp(std::function<void()> action);

// The commands a "user" sends to the next modal dialogs, one after the other,
// until the dialog ends. The default is a single press of OK (1).
void setDialogCommands(std::vector<int> commandIds);

// MIDI input devices seen by midiInGetNumDevs and midiInGetDevCapsA. A device
// added with capsReadable false reports an error for its capabilities; one
// added with opens false is held by another program: midiInOpen refuses it.
void addMidiInputDevice(const std::string& productName, bool capsReadable = true, bool opens = true);
// Devices must be closed before they are removed.
void removeAllMidiInputDevices();
// Plays a short message into a device, as a keyboard would. False when the
// device is not open and started (the message is then lost, as on Windows).
bool sendMidiInput(UINT device, DWORD message);
// Waits until every message sent to the device has been through its callback.
void waitForMidiInput(UINT device);
// The thread the device's callbacks run on while it is open.
DWORD midiInputThreadId(UINT device);

// Filters registered through the stand-in's filter mapper, with their
// pins and media types, in the registry's order.
struct RegisteredPinType {
    GUID major;
    GUID sub;
};
struct RegisteredPin {
    std::string name;
    bool rendered = false;
    bool output = false;
    bool zero = false;
    bool many = false;
    GUID connectsToFilter{};
    std::string connectsToPin;
    std::vector<RegisteredPinType> types;
};
struct RegisteredFilter {
    GUID clsid{};
    std::string name;
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};
std::vector<RegisteredFilter> registeredFilters();

// Removes every key and value.
void clearRegistry();

// While set, keys under HKEY_LOCAL_MACHINE (and so HKEY_CLASSES_ROOT) can be
// opened and read but not opened for writing, created, written or deleted,
// as for a user without administrator rights.
void setMachineKeysReadOnly(bool readOnly);

}  // namespace compat
