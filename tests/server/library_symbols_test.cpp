// The native library as a host links it: its dynamic symbol table holds
// only the five entry points, as the Windows DLL exports only those, so its
// internal helpers and a host's functions of the same names stay apart
// whichever of the two the loader sees first.
#include "registry_catalogue.h"
#include "test_paths.h"

#include <windows.h>

#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::classIdText;

// The names a shared library defines for others, read from its file's
// dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](size_t index) {
        Elf64_Shdr entry{};
        const size_t at = header.e_shoff + index * header.e_shentsize;
        if (index < header.e_shnum && at + sizeof entry <= image.size()) std::memcpy(&entry, &image[at], sizeof entry);
        return entry;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_offset + symbols.sh_size > image.size()) continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, &image[at], sizeof symbol);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            if (strings.sh_offset + symbol.st_name < image.size()) names.insert(&image[strings.sh_offset + symbol.st_name]);
        }
    }
    return names;
}

TEST(LibrarySymbols, TheLibraryExportsOnlyItsEntryPoints) {
    const std::set<std::string> expected{"DllMain", "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                         "DllUnregisterServer"};
    const std::set<std::string> exported = definedDynamicSymbols(testing_support::productLibraryPath());
    std::string extra;
    size_t extraCount = 0;
    for (const std::string& name : exported)
        if (!expected.count(name) && ++extraCount <= 10) extra += " " + name;
    EXPECT_EQ(extraCount, 0u) << "also exported:" << extra << (extraCount > 10 ? " ..." : "");
    for (const std::string& name : expected) EXPECT_EQ(exported.count(name), 1u) << name;
}

constexpr GUID echoFilter = {0xE0000011, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x11}};
constexpr GUID echoPage = {0xE0000012, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x12}};

typedef HRESULT (*HelperFunction)();
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);

class LibrarySymbolsWithAHostsHelper : public ::testing::Test {
protected:
    void SetUp() override {
        registry.add({"Echo", classIdText(echoFilter), classIdText(echoPage), "Echo", "C:\\VST\\echo.dll"});
    }
    void TearDown() override {
        if (helpers) dlclose(helpers);
        if (library) dlclose(library);
    }

    // The library as a host that links it has it: in the global scope.
    void loadLibrary() {
        library = dlopen(testing_support::productLibraryPath().c_str(), RTLD_NOW | RTLD_GLOBAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    void loadHelpers(int scope) {
        helpers = dlopen(testing_support::buildPath("tests/server/host_side_helpers.so").c_str(), RTLD_NOW | scope);
        ASSERT_NE(helpers, nullptr) << dlerror();
    }

    testing_support::RegistryCatalogue registry;
    void* library = nullptr;
    void* helpers = nullptr;
};

// Loaded after the library, the host's code still reaches its own helper.
TEST_F(LibrarySymbolsWithAHostsHelper, TheHostsCodeKeepsItsOwnFunction) {
    loadLibrary();
    loadHelpers(RTLD_LOCAL);
    auto ask = reinterpret_cast<HelperFunction>(dlsym(helpers, "hostAsksItsOwnHelper"));
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask(), E_NOTIMPL) << "the host's call reached the library's GetInterface";
}

// Loaded before the library, the host's helper does not take the place of
// the library's own: the library's objects still hand out interfaces.
TEST_F(LibrarySymbolsWithAHostsHelper, TheLibraryKeepsItsOwnHelper) {
    loadHelpers(RTLD_GLOBAL);
    loadLibrary();
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    void* object = nullptr;
    ASSERT_EQ(getClassObject(echoFilter, IID_IUnknown, &object), S_OK);
    ASSERT_NE(object, nullptr);
    IUnknown* factory = nullptr;
    EXPECT_EQ(static_cast<IUnknown*>(object)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&factory)), S_OK);
    if (factory) factory->Release();
    static_cast<IUnknown*>(object)->Release();
}

}  // namespace
