// Windows multimedia MIDI input. The stand-in has no devices of its own;
// tests add devices through compat_testing.h.
#pragma once

#include "compat_base.h"

typedef UINT MMRESULT;
struct CompatOpaqueMidiIn;
typedef CompatOpaqueMidiIn* HMIDIIN;
typedef HMIDIIN* LPHMIDIIN;

#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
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

extern "C" {
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsA(UINT_PTR device, LPMIDIINCAPSA caps, UINT capsBytes);
}
