// A COM client of the adapter library, written the way a host would be: it
// writes a plug-in catalogue into the registry, loads the library by path,
// asks its exported entry points for class objects and reads the message
// boxes a user would see (under Wine through the dialog bot, natively from
// the platform stand-in's records). Nothing here comes from the library's
// own sources.
#include <windows.h>
#include <objbase.h>

#include "test_paths.h"
#ifdef _WIN32
#include "dialog_bot.h"
#else
#include <compat_testing.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFunction)();

// {B7A90001-6C1F-4E25-9B0D-3F1E2A4C5D01} and its page, {...02}.
constexpr GUID reverbFilter = {0xB7A90001, 0x6C1F, 0x4E25, {0x9B, 0x0D, 0x3F, 0x1E, 0x2A, 0x4C, 0x5D, 0x01}};
constexpr GUID reverbPage = {0xB7A90002, 0x6C1F, 0x4E25, {0x9B, 0x0D, 0x3F, 0x1E, 0x2A, 0x4C, 0x5D, 0x02}};
constexpr GUID nobodysClass = {0xB7A900FF, 0x6C1F, 0x4E25, {0x9B, 0x0D, 0x3F, 0x1E, 0x2A, 0x4C, 0x5D, 0xFF}};
constexpr GUID IID_ISomethingElse = {0x0E0E0E0E, 0x1234, 0x4321, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11}};

const char pluginsKey[] = "Software\\Corvantic\\Ambrelink\\Plug-Ins";

using Box = std::pair<std::string, std::string>;  // caption, text

// ---- the catalogue, written as the configuration wizard writes it ----

void setString(HKEY key, const char* name, const char* value) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
}

void setNumber(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void writeReverbEntry() {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic\\Ambrelink\\Plug-Ins\\Reverb",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    setString(key, "clsidPlug", "{B7A90001-6C1F-4E25-9B0D-3F1E2A4C5D01}");
    setString(key, "clsidProps", "{B7A90002-6C1F-4E25-9B0D-3F1E2A4C5D02}");
    setString(key, "FullName", "Plate Reverb");
    setString(key, "FullPath", "C:\\Program Files\\VST\\PlateReverb.dll");
    setString(key, "DosName", "Reverb");
    setNumber(key, "isVst", 1);
    setNumber(key, "isBad", 0);
    setNumber(key, "registerAsPlug", 1);
    setNumber(key, "cxEditor", 400);
    setNumber(key, "cyEditor", 300);
    setNumber(key, "defMidiPort", 0xFFFFFFFFu);
    RegCloseKey(key);
}

void deleteKey(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    char name[256];
    for (;;) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string child = path + "\\" + name;
        deleteKey(root, child);
        HKEY check = nullptr;
        if (RegOpenKeyExA(root, child.c_str(), 0, KEY_READ, &check) == ERROR_SUCCESS) {  // could not delete it
            RegCloseKey(check);
            break;
        }
    }
    RegCloseKey(key);
    RegDeleteKeyA(root, path.c_str());
}

// ---- the message boxes a user sees ----

class BoxReader {
public:
    BoxReader() {
#ifndef _WIN32
        compat::clearRecordedWindows();
#endif
    }
    std::vector<Box> boxes() {
        std::vector<Box> seen;
#ifdef _WIN32
        for (const auto& window : bot.seen()) {
            std::string text;
            for (const auto& piece : window.staticTexts()) text += piece;
            seen.emplace_back(window.caption, text);
        }
#else
        for (const auto& box : compat::messageBoxes()) seen.emplace_back(box.caption, box.text);
#endif
        return seen;
    }

private:
#ifdef _WIN32
    testing_support::DialogBot bot;
#endif
};

const Box notRegisteredBox{"Ambrelink 3.0 Error", "An object was requested that is not registered."};
const Box noCatalogueBox{"Ambrelink Error",
                         "Corvantic Ambrelink: couldn't find .ini, or .ini empty. Unable to continue load."};

// ---- the client ----

class ComClient : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        compat::clearRegistry();
#endif
        HKEY vendor = nullptr;
        vendorKeyExisted = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvantic", 0, KEY_READ, &vendor) == ERROR_SUCCESS;
        if (vendor) RegCloseKey(vendor);
        deleteKey(HKEY_LOCAL_MACHINE, pluginsKey);
    }

    // Leaves the registry as it was found.
    void TearDown() override {
        if (library) FreeLibrary(library);
        deleteKey(HKEY_LOCAL_MACHINE, vendorKeyExisted ? pluginsKey : "Software\\Corvantic");
        deleteKey(HKEY_CLASSES_ROOT, "CLSID\\{B7A90001-6C1F-4E25-9B0D-3F1E2A4C5D01}");
    }

    bool vendorKeyExisted = false;

    void loadAdapter() {
        std::string path = testing_support::productLibraryPath();
        library = LoadLibraryA(path.c_str());
        ASSERT_NE(nullptr, library) << path;
        getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(GetProcAddress(library, "DllCanUnloadNow"));
        ASSERT_NE(nullptr, getClassObject);
        ASSERT_NE(nullptr, canUnloadNow);
    }

    HMODULE library = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
};

TEST_F(ComClient, GetsClassFactoriesForTheCataloguedFilterAndPage) {
    writeReverbEntry();
    loadAdapter();
    BoxReader reader;
    EXPECT_EQ(S_OK, canUnloadNow());

    IClassFactory* filterFactory = nullptr;
    IClassFactory* pageFactory = nullptr;
    ASSERT_EQ(S_OK, getClassObject(reverbFilter, IID_IClassFactory, reinterpret_cast<void**>(&filterFactory)));
    ASSERT_EQ(S_OK, getClassObject(reverbPage, IID_IClassFactory, reinterpret_cast<void**>(&pageFactory)));
    ASSERT_NE(nullptr, filterFactory);
    ASSERT_NE(nullptr, pageFactory);
    EXPECT_NE(static_cast<void*>(filterFactory), static_cast<void*>(pageFactory));

    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, filterFactory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    unknown->Release();
    void* other = &other;
    EXPECT_EQ(E_NOINTERFACE, filterFactory->QueryInterface(IID_ISomethingElse, &other));
    EXPECT_EQ(nullptr, other);

    EXPECT_EQ(S_FALSE, canUnloadNow());
    filterFactory->Release();
    EXPECT_EQ(S_FALSE, canUnloadNow());  // the page factory is still held
    pageFactory->Release();
    EXPECT_EQ(S_OK, canUnloadNow());
    EXPECT_TRUE(reader.boxes().empty());
}

TEST_F(ComClient, AnUnsupportedInterfaceGivesNoInterfaceAndAnUnknownClassIsNotAvailable) {
    writeReverbEntry();
    loadAdapter();
    BoxReader reader;

    void* object = &object;
    EXPECT_EQ(E_NOINTERFACE, getClassObject(reverbFilter, IID_ISomethingElse, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(S_OK, canUnloadNow());
    EXPECT_TRUE(reader.boxes().empty());

    object = &object;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(nobodysClass, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(std::vector<Box>{notRegisteredBox}, reader.boxes());
}

TEST_F(ComClient, WithAnEmptyCatalogueBothBoxesAppearInOrder) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, pluginsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    RegCloseKey(key);
    loadAdapter();
    BoxReader reader;
    void* object = &object;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(reverbFilter, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ((std::vector<Box>{noCatalogueBox, notRegisteredBox}), reader.boxes());
    EXPECT_EQ(S_OK, canUnloadNow());
}

// The COM runtime finds the library through the class's InprocServer32 key
// (written here by hand: the library does not register itself yet).
TEST_F(ComClient, TheComRuntimeGetsTheFactoryThroughTheRegistry) {
    writeReverbEntry();
    HKEY server = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{B7A90001-6C1F-4E25-9B0D-3F1E2A4C5D01}\\InprocServer32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr));
    setString(server, nullptr, testing_support::productLibraryPath().c_str());
    setString(server, "ThreadingModel", "Both");
    RegCloseKey(server);

    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        BoxReader reader;
        IClassFactory* factory = nullptr;
        EXPECT_EQ(S_OK, CoGetClassObject(reverbFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                         reinterpret_cast<void**>(&factory)));
        ASSERT_NE(nullptr, factory);
        EXPECT_EQ(S_OK, factory->LockServer(TRUE));
        EXPECT_EQ(S_OK, factory->LockServer(FALSE));
        factory->Release();
        EXPECT_TRUE(reader.boxes().empty());
    }
    CoUninitialize();
}

}  // namespace
