// What the filter asks of the user interface: repaint the panel of the page
// bound to it, after a program change or a preset load. Only invalidates, so
// any thread may call it.
#pragma once

namespace ambrelink {

class AdapterPropertyPage;

// erase: the background is drawn again first.
void invalidatePagePanel(AdapterPropertyPage* page, bool erase);

}  // namespace ambrelink
