// What the soft-synth faces see of the object that owns them (the filter):
// the outer object their IUnknown goes to, the lock the audio path runs
// under, the VstHost, and the plug-in library's path. Kept this narrow so
// that the instrument path knows nothing of the filter.
#pragma once

#include <windows.h>

namespace ambrelink {

class VstHost;

class InstrumentOwner {
public:
    // The object whose reference count the faces share.
    virtual IUnknown* outerUnknown() = 0;
    // Held by the transport and event methods for their whole run, and by
    // the audio path for a whole buffer.
    virtual CRITICAL_SECTION& processingLock() = 0;
    // Null for an owner made during self-registration.
    virtual VstHost* vstHost() = 0;
    virtual const char* pluginLibraryPath() const = 0;

protected:
    ~InstrumentOwner() = default;
};

// Holds a critical section (an owner's processing lock) for one scope.
class ProcessingLockHold {
public:
    explicit ProcessingLockHold(CRITICAL_SECTION& section) : held(section) { EnterCriticalSection(&held); }
    ~ProcessingLockHold() { LeaveCriticalSection(&held); }
    ProcessingLockHold(const ProcessingLockHold&) = delete;
    ProcessingLockHold& operator=(const ProcessingLockHold&) = delete;

private:
    CRITICAL_SECTION& held;
};

}  // namespace ambrelink
