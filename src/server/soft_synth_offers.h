// The hosts' list of soft synths: HKEY_LOCAL_MACHINE
// "Software\CLASSES\MfxSoftSynths", one sub-key per instrument, named by its
// filter class, with the description hosts show.
//
// On 64-bit Windows that key is one list for the hosts of both widths (the
// registry does not divide it between its two views), while a COM class is
// registered in one view only. So both libraries serve the instruments of
// both widths' catalogues and register their classes in their own views:
// every instrument in the list can then be made by hosts of either width,
// and both libraries write the same offer for it.
// - A plug-in file that both catalogues hold (both widths' tools took it)
//   is offered once, by the entry of the catalogue of its own width.
// - The description ends in the width of the plug-in, " (32-bit)" or
//   " (64-bit)" (the catalogue's width when its file does not say), so the
//   32-bit and the 64-bit build of an instrument are told apart.
// - An instrument offered while the other width's library is registered
//   (its own width's catalogue tool added it, say) is also registered in
//   the other view, as a class of that library, so that its hosts can make
//   it before that library is registered again.
// On 32-bit Windows and in the native build there is one view and one
// catalogue, and the description is the name alone.
#pragma once

#include "catalog/plugin_entry.h"

#include <windows.h>

namespace ambrelink {

// Whether the entry is an instrument whose offer is its own: false for one
// that is no instrument, and for the entry of the other catalogue where both
// hold its plug-in file.
bool offersItsPlugin(const PluginEntry& entry);

// Writes the entry's offer, whose class this library has just registered in
// its own view; or removes it when the entry makes no offer of its own.
// S_OK or the registry's error.
HRESULT offerSoftSynth(const PluginEntry& entry);

// The other width's library, as the other registry view names it the
// server of a catalogued class: the first whose file has the name of this
// library's (modulePath). False where there is no other view, or where that
// library has registered no class there; the offers this library writes
// then are made by hosts of its width only, until that library is
// registered.
bool findOtherWidthLibrary(const char* modulePath, char (&otherPath)[MAX_PATH]);

// At unregistration: removes the entry's offer, unless the other width's
// library still registers the class, for whose hosts the offer then stays.
void withdrawSoftSynth(const PluginEntry& entry);

}  // namespace ambrelink
