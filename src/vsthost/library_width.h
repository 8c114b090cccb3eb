// The width a plug-in library was built for, read from its file's header
// without loading it: the machine field of a Windows PE file, the class of
// an ELF file. A process can load only libraries of its own width, so a
// library of the other width is no broken plug-in but one for the other
// build (or, later, for a bridge process of that width).
#pragma once

namespace ambrelink {

enum class LibraryWidth {
    Bits32,
    Bits64,
    OtherMachine,  // a library for another processor (ARM, Itanium, ...)
    NotALibrary,   // no PE or ELF header: text, a truncated file, ...
    Unreadable,    // the file could not be opened or read
};

// The width of the library at `path` (an ANSI path on Windows).
LibraryWidth readLibraryWidth(const char* path);

// The width this process was built for.
constexpr LibraryWidth thisProcessWidth = sizeof(void*) == 8 ? LibraryWidth::Bits64 : LibraryWidth::Bits32;

}  // namespace ambrelink
