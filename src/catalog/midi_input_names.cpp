#include "catalog/library_resources.h"

#include <mmsystem.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace ambrelink {
namespace {

MidiInputNames names;
std::atomic<bool> namesRead{false};
std::mutex namesLock;

void readNames() {
    UINT count = midiInGetNumDevs();
    if (count == 0) return;
    auto* buffers = new (std::nothrow) char[count][midiInputNameBytes];
    if (!buffers) return;
    for (UINT device = 0; device < count; ++device) {
        buffers[device][0] = '\0';
        MIDIINCAPSA caps;
        std::memset(&caps, 0, sizeof caps);
        if (midiInGetDevCapsA(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        std::size_t length = strnlen(caps.szPname, sizeof caps.szPname);
        std::memcpy(buffers[device], caps.szPname, length);
        buffers[device][length] = '\0';
    }
    names.names = buffers;
    names.count = count;
}

}  // namespace

const MidiInputNames& midiInputNames() {
    if (!namesRead.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> guard(namesLock);
        if (!namesRead.load(std::memory_order_relaxed)) {
            readNames();
            namesRead.store(true, std::memory_order_release);
        }
    }
    return names;
}

void releaseMidiInputNames() {
    std::lock_guard<std::mutex> guard(namesLock);
    delete[] names.names;
    names.names = nullptr;
    names.count = 0;
    namesRead.store(false, std::memory_order_release);
}

}  // namespace ambrelink
