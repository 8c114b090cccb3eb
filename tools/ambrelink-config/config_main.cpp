// ambrelink-config: the configuration window, in which a user chooses the
// VST plug-ins that DirectX hosts are offered, without a command line.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "catalogue_widths.h"
#include "main_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    // A plug-in the probes load never brings up the system's own error boxes.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder browser needs COM on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = ambrelink_config::runMainWindow(ambrelink_config::findInstalledWidths(), showCommand);
    CoUninitialize();
    return status;
}
