#include "server/library_lifecycle.h"

#include "catalog/library_resources.h"
#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#include "server/panel_resources.h"

namespace ambrelink {

void attachLibrary() {
    loadCatalog();
    registering = false;
#ifdef _WIN32
    makePanelResources();
#endif
    readMidiInputNames();
}

void detachLibrary() {
    clearCatalog();
#ifdef _WIN32
    releasePanelResources();
#endif
    releaseMidiInputNames();
}

}  // namespace ambrelink
