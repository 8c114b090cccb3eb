#include "server/library_lifecycle.h"

#include "catalog/library_resources.h"
#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#ifdef _WIN32
#include "ui/panel_resources.h"
#endif

namespace ambrelink {

// Runs under the system's loader lock: the catalogue is registry reads
// only. The MIDI input names and the panel's resources are made at first
// use instead (catalog/library_resources.h says why).
void attachLibrary() {
    loadCatalog();
    registering = false;
}

void detachLibrary() {
    clearCatalog();
#ifdef _WIN32
    releasePanelResources();
#endif
    releaseMidiInputNames();
}

}  // namespace ambrelink
