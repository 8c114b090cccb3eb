// What the VstHost needs of the generic parameter editor, the window the
// user interface shows for a plug-in without an editor of its own. The host
// only makes it, tells it about parameter changes, idles it and deletes it;
// the user interface provides it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ambrelink {

class VstHost;

class ParameterEditor {
public:
    virtual ~ParameterEditor() = default;
    // A parameter took this value; called on whatever thread changed it.
    virtual void parameterChanged(int32_t index, float value) = 0;
    // Called with the host's editor idle calls.
    virtual void idle() = 0;
};

#ifdef _WIN32
// Makes the generic editor on the editor frame's window, which it takes
// over; null when it cannot be made. Provided by the user interface.
ParameterEditor* createGenericEditor(HWND frameWindow, VstHost& host);
#endif

}  // namespace ambrelink
