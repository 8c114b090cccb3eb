// Text in the ANSI code page, which the library and its configuration
// program use for names and paths, made from the UTF-16 text the system
// hands over (a module's path, a folder's listing, a command line).
#pragma once

#include <windows.h>

namespace ambrelink {

// Converts `wide` into `text`, a buffer of `capacity` bytes, terminated.
// False when the result does not fit, or when a character has no equivalent
// in the code page: the text then holds the system's substitute ("?") for
// it, fit to be shown but naming no file. Nothing is replaced by a look-alike
// ("best fit"), which would name another file.
bool ansiTextExactly(const WCHAR* wide, char* text, int capacity);

}  // namespace ambrelink
