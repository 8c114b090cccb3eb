#include "synth/external_midi_input.h"

#include "vsthost/message_owner.h"
#include "vsthost/vst_host.h"

namespace ambrelink {
namespace {

constexpr UINT midiInputData = 0x3C3;      // MIM_DATA
constexpr UINT midiInputMoreData = 0x3CC;  // MIM_MOREDATA

// Owned by the window of the command that chose the port, if any (the
// property page's), so that window cannot be closed under the message.
void showOpenFailure() {
    MessageBoxA(messageOwner(),
                "Couldn't open the requested MIDI port. Perhaps it is already in use by another application.",
                "Ambrelink error", MB_OK);
}

}  // namespace

void ExternalMidiInput::configure(VstHost* vstHost, int32_t port, int32_t channel) {
    host = vstHost;
    midiPort = port;
    midiChannel.store(channel, std::memory_order_relaxed);
    midiPortOpen = false;
    nrpnNumber = -1;
}

void ExternalMidiInput::openPort() {
    nrpnNumber = -1;
    if (midiPort < 0) return;
    closePort();
    HMIDIIN opened = nullptr;
    midiInOpen(&opened, static_cast<UINT>(midiPort), reinterpret_cast<DWORD_PTR>(&inputCallback),
               reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION | MIDI_IO_STATUS);
    if (!opened) {
        showOpenFailure();
        return;
    }
    midiInHandle = opened;
    if (midiInStart(opened) == MMSYSERR_NOERROR) {
        midiPortOpen = true;
        return;
    }
    showOpenFailure();
    midiInClose(opened);
    midiPortOpen = false;
    midiInHandle = nullptr;
}

void ExternalMidiInput::closePort() {
    if (midiPortOpen && midiInHandle) {
        midiInStop(midiInHandle);
        midiInClose(midiInHandle);
    }
    midiPortOpen = false;
    midiInHandle = nullptr;
}

void ExternalMidiInput::choosePort(int32_t port) {
    closePort();
    midiPort = port;
    if (port >= 0) openPort();
}

void CALLBACK ExternalMidiInput::inputCallback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                               DWORD_PTR) {
    if ((message != midiInputData && message != midiInputMoreData) || !instance) return;
    reinterpret_cast<ExternalMidiInput*>(instance)->onMidiInput(first);
}

void ExternalMidiInput::onMidiInput(DWORD_PTR message) {
    const int32_t status = static_cast<int32_t>(message & 0xFF);
    const int32_t data1 = static_cast<int32_t>((message >> 8) & 0xFF);
    const int32_t data2 = static_cast<int32_t>((message >> 16) & 0xFF);
    // A channel outside 0 to 15 matches no controller message at all.
    const int32_t channel = midiChannel.load(std::memory_order_relaxed);
    if (channel < 0 || channel > 15 || status != 0xB0 + channel || !host) return;

    switch (host->externalMidiMode()) {
    case 1:
        if (data1 > 0) host->setParameter(data1 - 1, static_cast<float>(data2 / 127.0));
        break;
    case 2:
        if (data1 == 99) {
            if (nrpnNumber == -1) nrpnNumber = 0;
            nrpnNumber = data2 * 128 + nrpnNumber % 128;
        } else if (data1 == 98) {
            if (nrpnNumber == -1) nrpnNumber = 0;
            nrpnNumber = nrpnNumber - nrpnNumber % 128 + data2;
        } else if (data1 == 101 || data1 == 100) {
            // A registered parameter number: its data entry is the
            // instrument's own, so no parameter is chosen any more.
            nrpnNumber = -1;
        } else if (data1 == 6 && nrpnNumber != -1) {
            host->setParameter(nrpnNumber, static_cast<float>(data2 / 128.0));
        }
        break;
    default: break;
    }
}

}  // namespace ambrelink
