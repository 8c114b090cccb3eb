// Writes a plug-in catalogue into HKEY_LOCAL_MACHINE the way the
// configuration wizard does, for tests of the library. Natively the
// stand-in's registry starts empty; under Wine the real registry of the test
// prefix is used, and what the catalogue wrote is removed again when it goes.
// Tests that use it must not run at the same time as other tests that write
// the machine's catalogue (their suites take the registry lock).
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

inline constexpr char catalogueKeyPath[] = "Software\\Corvantic\\Ambrelink\\Plug-Ins";

// The values most tests need for one plug-in.
struct CataloguedPlugin {
    std::string subKey;      // also written as DosName
    std::string clsidPlug;   // brace-enclosed text form
    std::string clsidProps;
    std::string fullName;
    std::string fullPath;
};

class RegistryCatalogue {
public:
    // Starts with no catalogue key at all. `view` is 0 for this process's
    // registry view, or KEY_WOW64_32KEY / KEY_WOW64_64KEY for a width's.
    explicit RegistryCatalogue(REGSAM view = 0);
    ~RegistryCatalogue();
    RegistryCatalogue(const RegistryCatalogue&) = delete;
    RegistryCatalogue& operator=(const RegistryCatalogue&) = delete;

    // Makes the "Plug-Ins" key with no sub-keys.
    void createEmptyKey();
    // Writes one plug-in's sub-key with its identifiers, names and path.
    void add(const CataloguedPlugin& plugin);
    void setString(const std::string& subKey, const char* name, const std::string& value);
    void setNumber(const std::string& subKey, const char* name, DWORD value);
    // Removes the whole catalogue key.
    void remove();

private:
    REGSAM view;
    bool corvanticExisted = false;
};

// The text form of a class identifier, "{XXXXXXXX-...}".
std::string classIdText(const GUID& id);

}  // namespace testing_support
