// What DllMain does when a process loads the library and when it unloads it.
#pragma once

namespace ambrelink {

// Reads the catalogue and clears the registration flag. (The library-wide
// user-interface resources are made at their first use.)
void attachLibrary();

// Empties the catalogue and releases the library-wide resources.
void detachLibrary();

}  // namespace ambrelink
