#include "filter/filter_setup_data.h"

namespace ambrelink {

namespace {

// Both pins carry any kind of audio; the exact format is settled when the
// pins connect.
const AMOVIESETUP_MEDIATYPE anyAudio = {&MEDIATYPE_Audio, &GUID_NULL};

WCHAR inputPinName[] = OLESTR("Input");
WCHAR outputPinName[] = OLESTR("Output");

const AMOVIESETUP_PIN filterPins[2] = {
    {inputPinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, OLESTR("Output"), 1, &anyAudio},
    {outputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, OLESTR("Input"), 1, &anyAudio},
};

}  // namespace

AMOVIESETUP_FILTER filterSetupData = {&CLSID_NULL, nullptr, meritDoNotUse, 2, filterPins};

}  // namespace ambrelink
