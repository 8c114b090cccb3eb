/*
 * Drives the Windows registry calls through real HKEY handles: keys are created, written,
 * reopened, enumerated and deleted, and the code that each step returns is compared with the
 * expected one. The key tree and the read-only switch for machine keys are shared by the whole
 * process, so the fixture resets the tree before a test and the switch after it. Inside a test,
 * keys are made first and probed afterwards, often through a second handle with other rights.
 */
#include <windows.h>

#include <compat_testing.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // Clearing before a test, not after it, means that one which stopped halfway cannot leave keys
    // that alter the next one's results.
    void SetUp() override { compat::clearRegistry(); }
    // Runs even when a failed ASSERT leaves a test early, so the switch cannot stay on and make
    // later creations under HKEY_LOCAL_MACHINE fail.
    void TearDown() override { compat::setMachineKeysReadOnly(false); }

    // Creates the key, or opens it if it exists, and hands the caller a handle to close. The check
    // is an EXPECT because a gtest ASSERT works only in functions returning void; after a failure
    // the test therefore goes on.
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
    // The size includes the terminator: three letters and a null make the 4 bytes that the short
    // read below reports.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "name", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4));
    RegCloseKey(key);

    // Reopened in other letter case after the first handle is closed: lookups ignore case, and
    // values belong to the key, not to the handle.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\CORVANTIC\\ambrelink", 0, KEY_READ, &key));
    DWORD type = 0, read = 0, bytes = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&read), &bytes));
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(number, read);

    // Two bytes cannot hold the four stored ones. The call fails but raises bytes from 2 to 4, so
    // a caller can allocate that much and retry.
    char small[2];
    bytes = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "name", nullptr, &type, reinterpret_cast<BYTE*>(small), &bytes));
    EXPECT_EQ(4u, bytes);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumeratesSubKeysAlphabeticallyAndRefusesShortBuffers) {
    HKEY parent = create(HKEY_LOCAL_MACHINE, "Plug-Ins");
    // Created out of order, so the sorted list below cannot simply be the order of creation.
    for (const char* name : {"beta", "Alpha", "gamma"}) RegCloseKey(create(parent, name));
    std::vector<std::string> seen;
    char name[8];
    for (DWORD index = 0;; ++index) {
        // In and out: capacity before the call, name length without terminator after it. Left
        // alone, it would be 4 after "beta", too small for "gamma", and the loop would end early.
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(parent, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        seen.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "gamma"}), seen);

    DWORD chars = 5;  // "gamma" needs six with its terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(parent, 2, name, &chars, nullptr, nullptr, nullptr, nullptr));
    // Ample room again, so the error can come only from index 3, one past the last of three names.
    chars = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(parent, 3, name, &chars, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(parent);
}

TEST_F(RegistryTest, DeletesOnlyLeafKeysAndDeletedKeysRefuseUse) {
    HKEY parent = create(HKEY_LOCAL_MACHINE, "A");
    HKEY child = create(parent, "B");
    // A still holds B, and this call does not delete a subtree.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "A"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(parent, "B"));
    DWORD value = 1;
    // The open handle outlives its key: using it gives an error of its own, and it still has to be
    // closed.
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

TEST_F(RegistryTest, AHandleDoesOnlyWhatItWasOpenedFor) {
    HKEY full = create(HKEY_LOCAL_MACHINE, "K");
    // Gives index 0 a name to find, so the two enumerations below differ only in the rights of
    // their handles.
    RegCloseKey(create(full, "Child"));
    DWORD value = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(full, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    RegCloseKey(full);

    // Rights are fixed when a handle is opened, so two handles to one key can differ in what they
    // allow.
    HKEY reading, writing;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &reading));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_SET_VALUE, &writing));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(reading, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueA(reading, "x"));

    DWORD read = 0, bytes = sizeof read;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegQueryValueExA(writing, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &bytes));
    char name[16];
    DWORD chars = sizeof name;
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegEnumKeyExA(writing, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(reading, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &bytes));
    chars = sizeof name;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExA(reading, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));
    // Comes last because the read above needs x; that read also shows that the refused delete
    // removed nothing.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(writing, "x"));
    RegCloseKey(reading);
    RegCloseKey(writing);
}

TEST_F(RegistryTest, MachineKeysCanBeMadeReadOnlyAsForAUserWithoutAdministratorRights) {
    // Keys are made before the switch goes on, since creation is refused afterwards, even when
    // only KEY_READ is asked for.
    HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Vendor");
    DWORD value = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    RegCloseKey(key);
    RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Vendor"));

    compat::setMachineKeysReadOnly(true);
    HKEY opened = nullptr;
    // KEY_ALL_ACCESS includes write rights, so the refusal comes at opening. The same key opens
    // with KEY_READ below.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &opened));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor\\New", 0, nullptr, 0, KEY_READ,
                                                   nullptr, &opened, nullptr));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExA(HKEY_LOCAL_MACHINE, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Vendor"));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_READ, &opened));
    DWORD read = 0, bytes = sizeof read;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(opened, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &bytes));
    EXPECT_EQ(7u, read);
    RegCloseKey(opened);
    // The user's own keys stay writable.
    HKEY own = create(HKEY_CURRENT_USER, "Software\\Vendor\\Mine");
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(own, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
    RegCloseKey(own);
    // Lifted here, not left to TearDown, to show that full access returns and that the refused
    // delete left the key in place.
    compat::setMachineKeysReadOnly(false);

    opened = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &opened));
    RegCloseKey(opened);
}

}  // namespace
