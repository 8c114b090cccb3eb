// Windows multimedia MIDI input. The stand-in has no devices of its own;
// tests add devices through compat_testing.h and feed them messages, which
// reach the open device's callback on a thread of its own, as the system's
// MIDI callback thread does.
#pragma once

#include "compat_base.h"

typedef UINT MMRESULT;
struct CompatOpaqueMidiIn;
typedef CompatOpaqueMidiIn* HMIDIIN;
typedef HMIDIIN* LPHMIDIIN;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_INVALPARAM 11
#define MAXPNAMELEN 32

struct MIDIINCAPSA {
    WORD wMid;
    WORD wPid;
    UINT vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
};
typedef MIDIINCAPSA* LPMIDIINCAPSA;

#define CALLBACK_FUNCTION 0x00030000
#define MIDI_IO_STATUS 0x00000020
#define MIM_OPEN 0x3C1
#define MIM_CLOSE 0x3C2
#define MIM_DATA 0x3C3
#define MIM_LONGDATA 0x3C4
#define MIM_ERROR 0x3C5
#define MIM_MOREDATA 0x3CC

typedef void(CALLBACK* MIDIINPROC)(HMIDIIN device, UINT message, DWORD_PTR instance, DWORD_PTR first,
                                   DWORD_PTR second);

extern "C" {
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsA(UINT_PTR device, LPMIDIINCAPSA caps, UINT capsBytes);
// Only CALLBACK_FUNCTION is supported; the callback gets MIM_OPEN on open,
// MIM_DATA for each message while started, and MIM_CLOSE on close.
MMRESULT midiInOpen(LPHMIDIIN device, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiInStart(HMIDIIN device);
MMRESULT midiInStop(HMIDIIN device);
MMRESULT midiInClose(HMIDIIN device);
}
