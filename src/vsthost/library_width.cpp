#include "vsthost/library_width.h"

#include <cstdint>
#include <cstdio>

namespace ambrelink {
namespace {

// The few header fields needed, read little-endian whatever the host is.
uint16_t read16(const unsigned char* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
uint32_t read32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// PE machine types for x86 processors.
constexpr uint16_t machineI386 = 0x014C;
constexpr uint16_t machineAmd64 = 0x8664;
// ELF machines for x86 processors.
constexpr uint16_t elfMachine386 = 3;
constexpr uint16_t elfMachineX86_64 = 62;
// Where a PE file's own header begins is said at this offset of its DOS header;
// a header further in than this is no real library's.
constexpr long peHeaderOffsetField = 0x3C;
constexpr uint32_t farthestPeHeader = 1u << 20;

bool readAt(std::FILE* file, long offset, unsigned char* bytes, size_t count) {
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

LibraryWidth peWidth(std::FILE* file) {
    unsigned char field[4];
    if (!readAt(file, peHeaderOffsetField, field, sizeof field)) return LibraryWidth::NotALibrary;
    const uint32_t offset = read32(field);
    // "PE\0\0", then the machine.
    unsigned char header[6];
    if (offset > farthestPeHeader || !readAt(file, static_cast<long>(offset), header, sizeof header) ||
        read32(header) != 0x00004550u)
        return LibraryWidth::NotALibrary;
    switch (read16(header + 4)) {
    case machineI386: return LibraryWidth::Bits32;
    case machineAmd64: return LibraryWidth::Bits64;
    default: return LibraryWidth::OtherMachine;
    }
}

LibraryWidth elfWidth(const unsigned char* identification) {
    // The class (1: 32-bit, 2: 64-bit) and, little-endian, the machine.
    if (identification[5] != 1) return LibraryWidth::OtherMachine;  // big-endian: no x86 library
    const uint16_t machine = read16(identification + 18);
    if (identification[4] == 1 && machine == elfMachine386) return LibraryWidth::Bits32;
    if (identification[4] == 2 && machine == elfMachineX86_64) return LibraryWidth::Bits64;
    return LibraryWidth::OtherMachine;
}

}  // namespace

LibraryWidth readLibraryWidth(const char* path) {
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return LibraryWidth::Unreadable;
    unsigned char start[20] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    LibraryWidth width = LibraryWidth::NotALibrary;
    if (got >= 2 && start[0] == 'M' && start[1] == 'Z')
        width = peWidth(file);
    else if (got == sizeof start && start[0] == 0x7F && start[1] == 'E' && start[2] == 'L' && start[3] == 'F')
        width = elfWidth(start);
    else if (std::ferror(file))
        width = LibraryWidth::Unreadable;
    std::fclose(file);
    return width;
}

}  // namespace ambrelink
