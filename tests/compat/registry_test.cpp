#include <windows.h>

#include <compat_testing.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { compat::clearRegistry(); }

    static HKEY create(HKEY parent, const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        return key;
    }
};

TEST_F(RegistryTest, StoresAndReadsValuesThroughNestedKeys) {
    HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink");
    DWORD number = 0x01020304;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "name", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4));
    RegCloseKey(key);

    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\CORVANTIC\\ambrelink", 0, KEY_READ, &key));
    DWORD type = 0, read = 0, bytes = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&read), &bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(number, read);

    char small[2];
    bytes = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "name", nullptr, &type, reinterpret_cast<BYTE*>(small), &bytes));
    EXPECT_EQ(4u, bytes);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumeratesSubKeysAlphabeticallyAndRefusesShortBuffers) {
    HKEY parent = create(HKEY_LOCAL_MACHINE, "Plug-Ins");
    for (const char* name : {"beta", "Alpha", "gamma"}) RegCloseKey(create(parent, name));
    std::vector<std::string> seen;
    char name[8];
    for (DWORD index = 0;; ++index) {
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(parent, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        seen.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), seen);

    DWORD chars = 5;  // "gamma" needs six with its terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(parent, 2, name, &chars, nullptr, nullptr, nullptr, nullptr));
    chars = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(parent, 3, name, &chars, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeletesOnlyLeafKeysAndDeletedKeysRefuseUse) {
    HKEY parent = create(HKEY_LOCAL_MACHINE, "A");
    HKEY child = create(parent, "B");
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(parent, "B"));
    DWORD value = 1;
    EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExA(child, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(parent, "B"));
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, ClassesRootIsTheMachineClassesKey) {
    RegCloseKey(create(HKEY_CLASSES_ROOT, "CLSID\\{X}"));
    HKEY key;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{X}", 0, KEY_READ, &key));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyHandlesCannotWrite) {
    RegCloseKey(create(HKEY_LOCAL_MACHINE, "K"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &key));
    DWORD value = 1;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    RegCloseKey(key);
}

}  // namespace
