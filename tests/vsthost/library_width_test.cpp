// Reading a library's width from its file header, without loading it.
#include "vsthost/library_width.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ambrelink::LibraryWidth;

// The start of a PE file: a DOS header that points at "PE\0\0" and the
// machine field, at the offset a linker puts them.
std::vector<uint8_t> peHeader(uint16_t machine) {
    std::vector<uint8_t> bytes(0x100, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x80;
    bytes[0x80] = 'P';
    bytes[0x81] = 'E';
    bytes[0x84] = static_cast<uint8_t>(machine);
    bytes[0x85] = static_cast<uint8_t>(machine >> 8);
    return bytes;
}

std::vector<uint8_t> elfHeader(uint8_t elfClass, uint16_t machine) {
    std::vector<uint8_t> bytes(64, 0);
    const uint8_t magic[] = {0x7F, 'E', 'L', 'F'};
    std::copy(std::begin(magic), std::end(magic), bytes.begin());
    bytes[4] = elfClass;
    bytes[5] = 1;  // little-endian
    bytes[6] = 1;
    bytes[16] = 3;  // a shared object
    bytes[18] = static_cast<uint8_t>(machine);
    bytes[19] = static_cast<uint8_t>(machine >> 8);
    return bytes;
}

std::vector<uint8_t> text(const std::string& words) { return std::vector<uint8_t>(words.begin(), words.end()); }

TEST(LibraryWidth, IsReadFromTheHeaderOfEitherFormat) {
    std::vector<uint8_t> peFarAway = peHeader(0x014C);
    peFarAway[0x3C] = 0xF0;  // points past the end of the file
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        LibraryWidth width;
    };
    const Case cases[] = {
        {"PE for x86", peHeader(0x014C), LibraryWidth::Bits32},
        {"PE for x86-64", peHeader(0x8664), LibraryWidth::Bits64},
        {"PE for ARM64", peHeader(0xAA64), LibraryWidth::OtherMachine},
        {"ELF for x86", elfHeader(1, 3), LibraryWidth::Bits32},
        {"ELF for x86-64", elfHeader(2, 62), LibraryWidth::Bits64},
        {"ELF for AArch64", elfHeader(2, 183), LibraryWidth::OtherMachine},
        {"a DOS header alone", std::vector<uint8_t>{'M', 'Z', 0, 0}, LibraryWidth::NotALibrary},
        {"a PE header past the end", peFarAway, LibraryWidth::NotALibrary},
        {"an ELF header cut short", text("\x7F" "ELF\x02\x01"), LibraryWidth::NotALibrary},
        {"text", text("just some text, no library\n"), LibraryWidth::NotALibrary},
        {"an empty file", {}, LibraryWidth::NotALibrary},
    };
    const std::string file = testing_support::buildPath("tests/vsthost/library_width_case.bin");
    for (const Case& c : cases) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
        std::fclose(out);
        EXPECT_EQ(c.width, ambrelink::readLibraryWidth(file.c_str())) << c.what;
    }
    std::remove(file.c_str());
    EXPECT_EQ(LibraryWidth::Unreadable, ambrelink::readLibraryWidth(file.c_str()));
}

TEST(LibraryWidth, OurOwnPluginsAreOfThisProcesssWidth) {
    for (const char* plugin : {"passthrough", "gain"})
        EXPECT_EQ(ambrelink::thisProcessWidth, ambrelink::readLibraryWidth(testing_support::pluginPath(plugin).c_str()))
            << plugin;
}

}  // namespace
