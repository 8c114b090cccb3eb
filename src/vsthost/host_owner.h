// What a VstHost sees of the object that owns it (the filter): its
// catalogue entry, the saved-state "changed" flag, and the page panel to
// repaint after program changes. Kept this narrow so the host knows nothing
// of DirectShow or the filter.
#pragma once

#include "catalog/plugin_entry.h"

namespace ambrelink {

class VstHostOwner {
public:
    // The catalogue entry the owner was made from; never null.
    virtual const PluginEntry& catalogEntry() const = 0;
    // Marks the owner's saved state as changed since it was last saved.
    virtual void markStateChanged() = 0;
    // Repaints the page panel of the bound property page, if there is one,
    // background first (after a program change).
    virtual void repaintPagePanel() = 0;
    // The same over the panel's present background (after a preset load).
    virtual void repaintPagePanelWithoutErase() { repaintPagePanel(); }

protected:
    ~VstHostOwner() = default;
};

}  // namespace ambrelink
