// The registry routines self-registration is built from: one COM class
// written and removed, and a key removed with everything below it.
#include "server/class_registration.h"

#include "shown_boxes.h"

#include <windows.h>
#ifndef _WIN32
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::errorBox;
using testing_support::ShownBox;
using testing_support::ShownBoxes;

// Registers and removes a COM class and deletes key trees, then checks the outcome by reading the
// registry back directly, not through the routines under test. makeKey prepares keys, keyExists
// and text look at them afterwards, and ShownBoxes records the message boxes shown in between.
// Teardown clears both places the tests write to, the class key under HKEY_CLASSES_ROOT and the
// scratch tree under HKEY_CURRENT_USER, so that no test finds what another left. The tests that
// need an unwritable machine registry are built only outside Windows.
constexpr GUID someClass = {0xD1E50001, 0x7A3B, 0x4C2D, {0x9E, 0x1F, 0x20, 0x31, 0x42, 0x53, 0x64, 0x75}};
// The registry spelling of someClass; change both together, since registerClass gets the GUID and
// the checks look under this text. The last two groups come from the byte array: 0x9E, 0x1F give
// 9E1F, the other six bytes 203142536475.
constexpr char someClassKey[] = "CLSID\\{D1E50001-7A3B-4C2D-9E1F-203142536475}";
constexpr char scratch[] = "Software\\Ambrelink Tests\\Key Removal";

bool keyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A null name reads the key's default value. Failures come back as text in parentheses, so a
// failed comparison shows whether the key or the value was missing.
std::string text(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
    char value[300] = {};
    // One byte less than the zero-filled buffer, so the text ends in a null even if the stored
    // value has none.
    DWORD bytes = sizeof value - 1;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(value) : "(no value)";
}

void makeKey(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    // Creates the missing levels of the path too, so one call makes a whole branch.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
}

class ClassRegistration : public ::testing::Test {
protected:
    void TearDown() override {
#ifndef _WIN32
        // Comes first: with the keys still read-only the removal below would leave them for the
        // next test.
        compat::setMachineKeysReadOnly(false);
#endif
        ambrelink::deleteKeyTree(HKEY_CLASSES_ROOT, someClassKey);
        ambrelink::deleteKeyTree(HKEY_CURRENT_USER, "Software\\Ambrelink Tests");
    }
};

TEST_F(ClassRegistration, WritesTheClassWithItsServerPathAndThreadingModelAndRemovesItAgain) {
    EXPECT_EQ(S_OK, ambrelink::registerClass(someClass, "VST Something", "C:\\Ambrelink\\ambrelink.dll", "Both",
                                             "InprocServer32"));
    const std::string server = std::string(someClassKey) + "\\InprocServer32";
    EXPECT_EQ("VST Something", text(HKEY_CLASSES_ROOT, someClassKey, nullptr));
    EXPECT_EQ("C:\\Ambrelink\\ambrelink.dll", text(HKEY_CLASSES_ROOT, server, nullptr));
    EXPECT_EQ("Both", text(HKEY_CLASSES_ROOT, server, "ThreadingModel"));

    // Keys registerClass did not write: unregistering has to take the whole tree, not just its own
    // values.
    makeKey(HKEY_CLASSES_ROOT, std::string(someClassKey) + "\\Something\\Deeper");
    EXPECT_EQ(S_OK, ambrelink::unregisterClass(someClass));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, someClassKey));
}

#ifndef _WIN32
TEST_F(ClassRegistration, WithoutAdministratorRightsTheRegistryErrorComesBackAsAnHresult) {
    compat::setMachineKeysReadOnly(true);
    // Win32 error 5, access denied, as an HRESULT: failure bit, facility 7, code 5.
    EXPECT_EQ(static_cast<HRESULT>(0x80070005L),
              ambrelink::registerClass(someClass, "VST Something", "C:\\a.dll", "Both", "InprocServer32"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, someClassKey));
}

TEST_F(ClassRegistration, ASubKeyThatCannotBeRemovedEndsTheRemovalInsteadOfLoopingForEver) {
    makeKey(HKEY_CLASSES_ROOT, std::string(someClassKey) + "\\InprocServer32");
    compat::setMachineKeysReadOnly(true);
    ShownBoxes shown;
    EXPECT_EQ(S_OK, ambrelink::deleteKeyTree(HKEY_CLASSES_ROOT, someClassKey));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, someClassKey));
    EXPECT_EQ(std::vector<ShownBox>{}, shown.boxes());
}
#endif

TEST_F(ClassRegistration, KeyRemovalTakesEveryLevelAndIsSilentWhenTheKeyIsAlreadyGone) {
    const std::string root = scratch;
    makeKey(HKEY_CURRENT_USER, root + "\\A\\B\\C");
    makeKey(HKEY_CURRENT_USER, root + "\\A\\D");
    makeKey(HKEY_CURRENT_USER, root + "\\E");
    ShownBoxes shown;
    EXPECT_EQ(S_OK, ambrelink::deleteKeyTree(HKEY_CURRENT_USER, scratch));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, root));
    // Only the named key and what lies below it go; its parent stays.
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Ambrelink Tests"));
    EXPECT_EQ(S_OK, ambrelink::deleteKeyTree(HKEY_CURRENT_USER, scratch));
    EXPECT_EQ(E_FAIL, ambrelink::deleteKeyTree(HKEY_CURRENT_USER, ""));
    EXPECT_EQ(E_FAIL, ambrelink::deleteKeyTree(HKEY_CURRENT_USER, nullptr));
    EXPECT_EQ(std::vector<ShownBox>{}, shown.boxes());
}

TEST_F(ClassRegistration, AParentThatCannotBeOpenedIsReportedInADebugMessage) {
    makeKey(HKEY_CURRENT_USER, std::string(scratch) + "\\Child");
    HKEY parent = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, scratch, 0, KEY_ALL_ACCESS, &parent));
    ambrelink::deleteKeyTree(HKEY_CURRENT_USER, scratch);  // the handle now names a deleted key
    ShownBoxes shown;
    EXPECT_EQ(S_OK, ambrelink::deleteKeyTree(parent, "Child"));
    EXPECT_EQ((std::vector<ShownBox>{errorBox("Debug message.", "ESK: Open base key failed.")}), shown.boxes());
    RegCloseKey(parent);
}

}  // namespace
