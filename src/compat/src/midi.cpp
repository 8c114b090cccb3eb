// MIDI input devices: none unless a test adds some. An open device has a
// thread of its own that runs the callback for every message a test plays
// into it, in order, while the device is started.
#include <windows.h>
#include <mmsystem.h>

#include <compat_testing.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Simulates MIDI input on a shared list of devices, where a device's position is its id and the
// handle carries that position. Opening a device starts a worker thread. Opening, sending and
// closing put entries on the device's queue, and the worker takes them off and calls the callback.
// One mutex, devicesLock, guards the list and the device state, and it is released while a
// callback runs or a thread is joined. A test adds a device, the program opens and starts it, and
// then the test sends messages and waits for them to be handled.
struct CompatOpaqueMidiIn {
    UINT device;
};

namespace {

struct Device {
    std::string productName;
    bool capsReadable;
    bool opens;

    // While open: the handle, the callback and the thread that runs it.
    HMIDIIN handle = nullptr;
    MIDIINPROC callback = nullptr;
    DWORD_PTR instance = 0;
    bool started = false;
    bool closing = false;
    bool busy = false;  // the callback is running
    // Kinds and messages move in step: messages holds one entry for each MIM_DATA in kinds. With
    // MIM_OPEN, MIM_DATA, MIM_DATA queued, messages has two entries.
    std::deque<UINT> kinds;     // MIM_OPEN, MIM_DATA, MIM_CLOSE
    std::deque<DWORD> messages;  // the packed message of each MIM_DATA
    std::thread thread;
    DWORD threadId = 0;
    // Shared by the worker and the waiting test functions, so signals use notify_all; notify_one
    // could wake the wrong waiter.
    std::condition_variable changed;
};

std::mutex devicesLock;
// Held by pointer because the worker and the waiting functions keep a raw Device*, which must stay
// valid when the vector grows.
std::vector<std::unique_ptr<Device>> devices;

// Call with devicesLock held. A null handle or a position beyond the list gives null, which
// callers report as MMSYSERR_INVALHANDLE.
Device* deviceOf(HMIDIIN handle) {
    if (!handle || handle->device >= devices.size()) return nullptr;
    Device* device = devices[handle->device].get();
    return device->handle == handle ? device : nullptr;
}

void runCallbacks(Device* device) {
    std::unique_lock<std::mutex> guard(devicesLock);
    device->threadId = GetCurrentThreadId();
    // Wakes midiInputThreadId, which may already be waiting for the id.
    device->changed.notify_all();
    for (;;) {
        device->changed.wait(guard, [device] { return !device->kinds.empty() || device->closing; });
        if (device->kinds.empty()) return;
        const UINT kind = device->kinds.front();
        const DWORD message = kind == MIM_DATA ? device->messages.front() : 0;
        device->kinds.pop_front();
        if (kind == MIM_DATA) device->messages.pop_front();
        // Set before the lock is released, because the entry has left the queue and
        // waitForMidiInput would otherwise take the empty queue as finished.
        device->busy = true;
        const MIDIINPROC callback = device->callback;
        const HMIDIIN handle = device->handle;
        const DWORD_PTR instance = device->instance;
        // The callback runs without the lock, on values copied under it, so it can call functions
        // here that take devicesLock.
        guard.unlock();
        if (callback) callback(handle, kind, instance, message, 0);
        guard.lock();
        device->busy = false;
        device->changed.notify_all();
        if (kind == MIM_CLOSE) return;
    }
}

void post(Device* device, UINT kind, DWORD message) {
    device->kinds.push_back(kind);
    if (kind == MIM_DATA) device->messages.push_back(message);
    device->changed.notify_all();
}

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
    if (!devices[device]->capsReadable) return MMSYSERR_ERROR;
    std::memset(caps, 0, sizeof *caps);
    // The copy stops one short of the field, and the memset supplies the terminator that strncpy
    // leaves out when it cuts a name. With MAXPNAMELEN at 32, a name of 40 characters keeps 31.
    std::strncpy(caps->szPname, devices[device]->productName.c_str(), MAXPNAMELEN - 1);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInOpen(LPHMIDIIN handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags) {
    if (!handle) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if ((flags & 0x00070000) != CALLBACK_FUNCTION) return MMSYSERR_INVALPARAM;
    std::unique_lock<std::mutex> guard(devicesLock);
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    Device* device = devices[deviceId].get();
    if (!device->opens || device->handle) return MMSYSERR_ALLOCATED;
    device->handle = new CompatOpaqueMidiIn{deviceId};
    device->callback = reinterpret_cast<MIDIINPROC>(callback);
    device->instance = instance;
    device->started = false;
    device->closing = false;
    device->threadId = 0;
    // The new thread blocks on devicesLock until this function returns, so MIM_OPEN is queued and
    // the caller's handle is written before the callback can run.
    device->thread = std::thread(runCallbacks, device);
    post(device, MIM_OPEN, 0);
    *handle = device->handle;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN handle) {
    std::lock_guard<std::mutex> guard(devicesLock);
    Device* device = deviceOf(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    device->started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN handle) {
    std::lock_guard<std::mutex> guard(devicesLock);
    Device* device = deviceOf(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    // This turns away later sendMidiInput calls; entries already queued still reach the callback.
    device->started = false;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN handle) {
    std::unique_lock<std::mutex> guard(devicesLock);
    Device* device = deviceOf(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    // Messages not yet delivered are dropped; the callback hears MIM_CLOSE
    // last, and none runs once this returns.
    device->started = false;
    device->kinds.clear();
    device->messages.clear();
    post(device, MIM_CLOSE, 0);
    device->closing = true;
    std::thread thread = std::move(device->thread);
    // The worker needs the lock to finish its last callback, so joining with it held would
    // deadlock. The handle stays set meanwhile, so a new midiInOpen is refused until the close is
    // complete. Call this from a thread other than the callback's.
    guard.unlock();
    if (thread.joinable()) thread.join();
    guard.lock();
    delete device->handle;
    device->handle = nullptr;
    device->callback = nullptr;
    device->instance = 0;
    return MMSYSERR_NOERROR;
}

}  // extern "C"

namespace compat {

void addMidiInputDevice(const std::string& productName, bool capsReadable, bool opens) {
    std::lock_guard<std::mutex> guard(devicesLock);
    auto device = std::make_unique<Device>();
    device->productName = productName;
    device->capsReadable = capsReadable;
    device->opens = opens;
    devices.push_back(std::move(device));
}

void removeAllMidiInputDevices() {
    std::lock_guard<std::mutex> guard(devicesLock);
    // All or nothing: one open device keeps the whole list.
    for (const auto& device : devices)
        if (device->handle) return;  // an open device stays; see the header
    devices.clear();
}

bool sendMidiInput(UINT deviceId, DWORD message) {
    std::lock_guard<std::mutex> guard(devicesLock);
    if (deviceId >= devices.size()) return false;
    Device* device = devices[deviceId].get();
    if (!device->handle || !device->started) return false;
    // True means queued, not delivered; waitForMidiInput waits for delivery.
    post(device, MIM_DATA, message);
    return true;
}

void waitForMidiInput(UINT deviceId) {
    std::unique_lock<std::mutex> guard(devicesLock);
    if (deviceId >= devices.size()) return;
    Device* device = devices[deviceId].get();
    // An empty queue is not enough, since the last callback may still be running. Called from the
    // callback itself this would not return, because busy stays set.
    device->changed.wait(guard, [device] { return !device->handle || (device->kinds.empty() && !device->busy); });
}

DWORD midiInputThreadId(UINT deviceId) {
    std::unique_lock<std::mutex> guard(devicesLock);
    if (deviceId >= devices.size()) return 0;
    Device* device = devices[deviceId].get();
    device->changed.wait(guard, [device] { return !device->handle || device->threadId != 0; });
    return device->threadId;
}

}  // namespace compat
