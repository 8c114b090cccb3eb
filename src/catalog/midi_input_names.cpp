#include "catalog/library_resources.h"

#include <mmsystem.h>

#include <cstring>
#include <new>

namespace ambrelink {

constinit MidiInputNames midiInputNames;

void readMidiInputNames() {
    releaseMidiInputNames();
    UINT count = midiInGetNumDevs();
    if (count == 0) return;
    auto* names = new (std::nothrow) char[count][midiInputNameBytes];
    if (!names) return;
    for (UINT device = 0; device < count; ++device) {
        names[device][0] = '\0';
        MIDIINCAPSA caps;
        std::memset(&caps, 0, sizeof caps);
        if (midiInGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        std::size_t length = strnlen(caps.szPname, sizeof caps.szPname);
        std::memcpy(names[device], caps.szPname, length);
        names[device][length] = '\0';
    }
    midiInputNames.names = names;
    midiInputNames.count = count;
}

void releaseMidiInputNames() {
    delete[] midiInputNames.names;
    midiInputNames.names = nullptr;
    midiInputNames.count = 0;
}

}  // namespace ambrelink
