// What DllMain does when a process loads the library and when it unloads it.
#pragma once

namespace ambrelink {

// Reads the catalogue, clears the registration flag and makes the
// library-wide user-interface resources.
void attachLibrary();

// Empties the catalogue and releases the library-wide resources.
void detachLibrary();

}  // namespace ambrelink
