// The product library loaded as a host loads it: a catalogue in the
// registry, LoadLibraryA, and the exported entry points.
#include "registry_catalogue.h"
#include "shown_boxes.h"
#include "test_paths.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::errorBox;
using testing_support::ShownBox;
using testing_support::ShownBoxes;
using testing_support::classIdText;

// Loads the product library at run time and calls it only through pointers from GetProcAddress, so
// the exports and the behaviour at load are tested as a host meets them. The catalogue has to be
// in the registry before load(), because the library reads it then and keeps it until it is
// unloaded. DllCanUnloadNow is the probe for objects left alive: S_OK when nothing is in use,
// S_FALSE while a reference or a lock remains. Teardown unloads the library, so the next test's
// load reads the registry afresh.
typedef BOOL(WINAPI* DllMainFunction)(HINSTANCE, DWORD, LPVOID);
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* NoArgumentFunction)();

constexpr GUID echoFilter = {0xE0000001, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x01}};
constexpr GUID echoPage = {0xE0000002, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x02}};
// Absent from the catalogue that catalogueEcho() writes; the reload test later registers it under
// another entry.
constexpr GUID unknownClass = {0xE00000FF, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0xFF}};
constexpr GUID IID_Unsupported = {0x12345678, 0x9ABC, 0x4DEF, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};

const ShownBox noCatalogueBox = errorBox(
    "Ambrelink Error", "Corvantic Ambrelink: couldn't find .ini, or .ini empty. Unable to continue load.");
const ShownBox notRegisteredBox = errorBox("Ambrelink 3.0 Error", "An object was requested that is not registered.");

class EntryPoints : public ::testing::Test {
protected:
    void TearDown() override { unload(); }

    void catalogueEcho() {
        registry.add({"Echo", classIdText(echoFilter), classIdText(echoPage), "Echo", "C:\\VST\\echo.dll"});
    }

    void load() {
        library = LoadLibraryA(testing_support::productLibraryPath().c_str());
        ASSERT_NE(nullptr, library) << testing_support::productLibraryPath();
        dllMain = reinterpret_cast<DllMainFunction>(GetProcAddress(library, "DllMain"));
        getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<NoArgumentFunction>(GetProcAddress(library, "DllCanUnloadNow"));
        ASSERT_NE(nullptr, dllMain);
        ASSERT_NE(nullptr, getClassObject);
        ASSERT_NE(nullptr, canUnloadNow);
    }

    // Clearing the handle keeps teardown from freeing the library again after a test that unloaded
    // it itself. The function pointers still point into the unloaded library until the next load()
    // replaces them, so nothing may call them in between.
    void unload() {
        if (library) FreeLibrary(library);
        library = nullptr;
    }

    HRESULT ask(REFCLSID clsid, REFIID riid, void** object) { return getClassObject(clsid, riid, object); }

    testing_support::RegistryCatalogue registry;
    HMODULE library = nullptr;
    DllMainFunction dllMain = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    NoArgumentFunction canUnloadNow = nullptr;
};

TEST_F(EntryPoints, ExportsAllFiveEntryPointsByTheirPlainNames) {
    load();
    // GetProcAddress wants the exact name, so an export decorated by its calling convention would
    // give null here.
    for (const char* name : {"DllMain", "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(nullptr, GetProcAddress(library, name)) << name;
    // What the registration pair does is registration_test.cpp's.
}

TEST_F(EntryPoints, HandsOutFactoriesForTheFilterAndPageIdentifiers) {
    catalogueEcho();
    load();
    ShownBoxes shown;
    EXPECT_EQ(S_OK, canUnloadNow());
    for (const GUID& id : {echoFilter, echoPage}) {
        for (const IID& riid : {IID_IClassFactory, IID_IUnknown}) {
            void* object = nullptr;
            ASSERT_EQ(S_OK, ask(id, riid, &object));
            ASSERT_NE(nullptr, object);
            IClassFactory* factory = nullptr;
            // The query adds a second reference to the one from ask(). The library must stay in
            // use after the first release and become idle only after the second.
            EXPECT_EQ(S_OK, static_cast<IUnknown*>(object)->QueryInterface(IID_IClassFactory,
                                                                          reinterpret_cast<void**>(&factory)));
            EXPECT_EQ(S_FALSE, canUnloadNow());  // a factory is referenced, though no filter exists
            factory->Release();
            EXPECT_EQ(S_FALSE, canUnloadNow());
            static_cast<IUnknown*>(object)->Release();
            EXPECT_EQ(S_OK, canUnloadNow());
        }
    }
    EXPECT_TRUE(shown.boxes().empty());
}

TEST_F(EntryPoints, AnUnsupportedInterfaceGivesNoInterfaceAndLeavesNoObject) {
    catalogueEcho();
    load();
    for (const GUID& id : {echoFilter, echoPage}) {
        // The pointer starts as its own address, so finding null afterwards proves that the failed
        // call cleared it.
        void* object = &object;
        EXPECT_EQ(E_NOINTERFACE, ask(id, IID_Unsupported, &object));
        EXPECT_EQ(nullptr, object);
        // A factory made for the refused request and not destroyed would give S_FALSE here.
        EXPECT_EQ(S_OK, canUnloadNow());
    }
}

TEST_F(EntryPoints, AnUnknownIdentifierShowsOneBoxAndIsNotAvailable) {
    catalogueEcho();
    load();
    ShownBoxes shown;
    void* object = &object;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, ask(unknownClass, IID_IClassFactory, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(std::vector{notRegisteredBox}, shown.boxes());
}

TEST_F(EntryPoints, WithoutACatalogueTheLibraryLoadsAndShowsBothBoxesInOrder) {
    // A missing key and a key without entries must behave alike. The unload at the end of each
    // round makes the second load read the registry again.
    for (bool keyExists : {false, true}) {
        if (keyExists) registry.createEmptyKey();
        load();
        ShownBoxes shown;
        void* object = &object;
        // The recorder was set up after load(), so both boxes are expected from this request and
        // not from loading.
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, ask(echoFilter, IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
        EXPECT_EQ((std::vector{noCatalogueBox, notRegisteredBox}), shown.boxes()) << "key exists: " << keyExists;
        EXPECT_EQ(S_OK, canUnloadNow());
        unload();
    }
}

TEST_F(EntryPoints, TheCatalogueIsReadAtLoadAndNotAgainUntilTheNextLoad) {
    catalogueEcho();
    load();
    // The registry changes under the loaded library: Echo goes, and Other arrives with
    // unknownClass as its identifier.
    registry.remove();
    registry.add({"Other", classIdText(unknownClass), classIdText(unknownClass), "Other", "C:\\VST\\other.dll"});
    // Thread attach and detach change nothing.
    EXPECT_TRUE(dllMain(library, DLL_THREAD_ATTACH, nullptr));
    EXPECT_TRUE(dllMain(library, DLL_THREAD_DETACH, nullptr));

    void* object = nullptr;
    // Echo still answers although its registry entry is gone.
    ASSERT_EQ(S_OK, ask(echoFilter, IID_IClassFactory, &object));
    EXPECT_EQ(S_FALSE, canUnloadNow());
    static_cast<IUnknown*>(object)->Release();
    {
        ShownBoxes shown;
        object = &object;
        // Registered by now, but not in the catalogue read at load, so it is refused like any
        // unknown class.
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, ask(unknownClass, IID_IClassFactory, &object));
        EXPECT_EQ(std::vector{notRegisteredBox}, shown.boxes());
    }

    // Only a fresh load picks up the new entry; the request refused above then succeeds.
    unload();
    load();
    ASSERT_EQ(S_OK, ask(unknownClass, IID_IClassFactory, &object));
    static_cast<IUnknown*>(object)->Release();
}

TEST_F(EntryPoints, ALockedFactoryKeepsTheLibraryInUse) {
    catalogueEcho();
    load();
    // LockServer takes COM's external lock, which needs COM initialized on this thread.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, ask(echoFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    // Gives up the test's only reference. The pointer stays usable just because the lock keeps the
    // factory alive, and the unlock below destroys it.
    factory->Release();
    EXPECT_EQ(S_FALSE, canUnloadNow());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    CoUninitialize();
    EXPECT_EQ(S_OK, canUnloadNow());
}

}  // namespace
