// What the filter asks of the property page bound to it: repaint the page's
// panel after a program change or a preset load. The page implements it; the
// filter holds the page only through this. It only invalidates, so any
// thread may call it.
#pragma once

namespace ambrelink {

class PanelRepaintTarget {
public:
    // erase: the background is drawn again first.
    virtual void repaintPanel(bool erase) = 0;

protected:
    ~PanelRepaintTarget() = default;
};

}  // namespace ambrelink
