#include "filter/filter_setup_data.h"

#include <cstdio>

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

void writeFilterDescription(const PluginEntry& entry, char (&description)[classDescriptionBytes]) {
    std::snprintf(description, sizeof description, "VST %.*s", longestNameInClassDescription, entry.FullName);
}

FilterSetupRecord::FilterSetupRecord(const PluginEntry& entry)
    : setup{&entry.clsidPlug, name, meritDoNotUse, 2, filterPins} {
    char description[classDescriptionBytes];
    writeFilterDescription(entry, description);
    MultiByteToWideChar(CP_ACP, 0, description, -1, name, static_cast<int>(classDescriptionBytes));
    name[classDescriptionBytes - 1] = 0;
}

}  // namespace ambrelink
