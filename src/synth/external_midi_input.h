// ExternalMidiInput: the filter's remote control. It listens to one Windows
// MIDI input device and turns controller messages on one channel into
// plug-in parameter changes, by the catalogue entry's mapping mode:
//   1: controller n (1 to 127) sets parameter n - 1 to value / 127;
//   2: controllers 99 and 98 choose parameter 128 x (99) + (98), and
//      controller 6 sets it to value / 128, until controllers 101 or 100
//      (a registered parameter number) end the choice;
//   any other: messages are ignored.
// Nothing from the port reaches the plug-in as MIDI. The system's callback
// thread calls the VstHost's setParameter directly, outside every lock.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>

namespace ambrelink {

class VstHost;

class ExternalMidiInput {
public:
    ExternalMidiInput() = default;
    ~ExternalMidiInput() { closePort(); }
    ExternalMidiInput(const ExternalMidiInput&) = delete;
    ExternalMidiInput& operator=(const ExternalMidiInput&) = delete;

    // The host whose parameters the port sets (null: none), and the device
    // and channel to start with.
    void configure(VstHost* host, int32_t port, int32_t channel);

    // Opens and starts the chosen device, when there is one; shows the
    // failure message when it cannot be opened (the port then stays closed).
    void openPort();
    // Stops and closes the device if it is open; no callback runs afterwards.
    void closePort();

    // The page's commands: another device (-1 for none), another channel.
    void choosePort(int32_t port);
    void chooseChannel(int32_t channel) { midiChannel.store(channel, std::memory_order_relaxed); }

    int32_t port() const { return midiPort; }
    int32_t channel() const { return midiChannel.load(std::memory_order_relaxed); }
    bool isOpen() const { return midiPortOpen; }
    HMIDIIN handle() const { return midiInHandle; }

    // One short message from the device (status in bits 0-7, data 1 in
    // 8-15, data 2 in 16-23).
    void onMidiInput(DWORD_PTR message);

    static void CALLBACK inputCallback(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                       DWORD_PTR second);

private:
    VstHost* host = nullptr;
    int32_t midiPort = -1;
    std::atomic<int32_t> midiChannel{0};
    bool midiPortOpen = false;
    HMIDIIN midiInHandle = nullptr;
    // Mode 2's parameter number; -1 until controller 99 or 98 arrives. Only
    // the callback and openPort (while the device is closed) touch it.
    int32_t nrpnNumber = -1;
};

}  // namespace ambrelink
