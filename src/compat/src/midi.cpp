// MIDI input devices: none unless a test adds some.
#include <windows.h>
#include <mmsystem.h>

#include <compat_testing.h>

#include <mutex>
#include <string>
#include <vector>

namespace {
struct Device {
    std::string productName;
    bool capsReadable;
};
std::mutex devicesLock;
std::vector<Device> devices;
}  // namespace

extern "C" {

UINT midiInGetNumDevs() {
    std::lock_guard<std::mutex> guard(devicesLock);
    return static_cast<UINT>(devices.size());
}

MMRESULT midiInGetDevCapsA(UINT_PTR device, LPMIDIINCAPSA caps, UINT capsBytes) {
    if (!caps || capsBytes < sizeof(MIDIINCAPSA)) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(devicesLock);
    if (device >= devices.size()) return MMSYSERR_BADDEVICEID;
    if (!devices[device].capsReadable) return MMSYSERR_ERROR;
    std::memset(caps, 0, sizeof *caps);
    std::strncpy(caps->szPname, devices[device].productName.c_str(), MAXPNAMELEN - 1);
    return MMSYSERR_NOERROR;
}

}  // extern "C"

namespace compat {
void addMidiInputDevice(const std::string& productName, bool capsReadable) {
    std::lock_guard<std::mutex> guard(devicesLock);
    devices.push_back({productName, capsReadable});
}
void removeAllMidiInputDevices() {
    std::lock_guard<std::mutex> guard(devicesLock);
    devices.clear();
}
}  // namespace compat
