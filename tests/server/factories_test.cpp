// The class-object lookup and the two factories, seen from inside the
// library: which entry answers, what the factories hold, their counts.
#include "server/entry_points.h"
#include "catalog/library_state.h"
#include "catalog/plugin_catalog.h"
#include "server/plugin_factories.h"

#include "registry_catalogue.h"
#include "shown_boxes.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "dshow/streams.h"

#include <string>

namespace {

using ambrelink::liveObjectCount;
using ambrelink::pluginCatalog;
using ambrelink::PluginEntry;
using ambrelink::PluginFactory;
using ambrelink::PluginPageFactory;
using testing_support::errorBox;
using testing_support::ShownBoxes;
using testing_support::classIdText;

// Calls the library's code directly instead of through its exports, so class objects can be cast
// to their concrete factories and their fields and counts read. A test writes entries to the
// registry, has loadCatalog turn them into pluginCatalog, and then asks DllGetClassObject, which
// searches that list. The catalogue and liveObjectCount are shared by all the tests: teardown
// empties the first, and counts are compared with a value taken beforehand. Identifiers come from
// small numbers, so numberedId(1) and numberedId(2) differ only in the first field.
GUID numberedId(uint32_t n) { return {0xC0DE0000u + n, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}}; }
constexpr GUID IID_Unsupported = {0x12345678, 0x9ABC, 0x4DEF, {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};

class Factories : public ::testing::Test {
protected:
    void TearDown() override { ambrelink::clearCatalog(); }

    // Writes to the registry only; nothing reaches pluginCatalog until loadCatalog runs, so extra
    // values set with setNumber belong between the two. For "Echo" the full name becomes "Name of
    // Echo" and the path ends in Echo.dll.
    void catalogue(const std::string& subKey, uint32_t plug, uint32_t props) {
        registry.add({subKey, classIdText(numberedId(plug)), classIdText(numberedId(props)), "Name of " + subKey,
                      "C:\\VST\\" + subKey + ".dll"});
    }

    // Hands the caller one reference to release. The cast from void* is valid only for an
    // interface that shares the IClassFactory pointer, so do not pass an unrelated riid.
    IClassFactory* classObject(REFCLSID clsid, REFIID riid = IID_IClassFactory) {
        void* object = nullptr;
        EXPECT_EQ(S_OK, DllGetClassObject(clsid, riid, &object));
        return static_cast<IClassFactory*>(object);
    }

    // Returns the catalogue's own element, not a copy, so tests can compare its address with the
    // pointers the factories hold. The reference is good until the catalogue is cleared or
    // reloaded.
    const PluginEntry& entryNamed(const char* dosName) {
        for (const PluginEntry& entry : pluginCatalog)
            if (std::string(entry.DosName) == dosName) return entry;
        // ASSERT macros return without a value and cannot be used here, so the failure is recorded
        // and an empty entry returned. That entry is static because the reference must outlive the
        // call.
        ADD_FAILURE() << dosName << " not catalogued";
        static const PluginEntry none{};
        return none;
    }

    testing_support::RegistryCatalogue registry;
};

TEST_F(Factories, AFilterFactoryHoldsItsEntrysNamePathAndIdentifiers) {
    catalogue("Echo", 1, 2);
    registry.setNumber("Echo", "cxEditor", 410);
    ambrelink::loadCatalog();
    const PluginEntry& entry = entryNamed("Echo");

    IClassFactory* object = classObject(numberedId(1));
    // The cast tells the two kinds of factory apart: a page factory would give null here.
    auto* factory = dynamic_cast<PluginFactory*>(object);
    ASSERT_NE(nullptr, factory);
    EXPECT_STREQ("Plugin Factory", factory->objectName());
    EXPECT_EQ(entry.FullName, factory->filterName);
    // Addresses are compared: the factory points at the identifiers inside the catalogue entry, so
    // the entry has to outlive the factory.
    EXPECT_EQ(&entry.clsidPlug, factory->clsidPlug);
    EXPECT_EQ(&entry.clsidProps, factory->clsidProps);
    EXPECT_EQ(entry.FullPath, factory->pluginPath);
    EXPECT_EQ(&entry, factory->entry);
    object->Release();
}

TEST_F(Factories, APageFactoryHoldsItsEntrysTitlePageIdentifierAndEditorSize) {
    catalogue("Echo", 1, 2);
    registry.setNumber("Echo", "cxEditor", 410);
    registry.setNumber("Echo", "cyEditor", 230);
    ambrelink::loadCatalog();
    const PluginEntry& entry = entryNamed("Echo");

    IClassFactory* object = classObject(numberedId(2));
    auto* factory = dynamic_cast<PluginPageFactory*>(object);
    ASSERT_NE(nullptr, factory);
    // Both kinds of factory report this same name, so it cannot tell which one answered.
    EXPECT_STREQ("Plugin Factory", factory->objectName());
    EXPECT_EQ(entry.FullName, factory->pageTitle);
    EXPECT_EQ(&entry.clsidProps, factory->clsidProps);
    EXPECT_EQ(410, factory->cxEditor);
    EXPECT_EQ(230, factory->cyEditor);
    object->Release();
}

TEST_F(Factories, TheFirstEnumeratedOfTwoEntriesWithOneFilterIdentifierAnswers) {
    // Written in the opposite order to the expected one: the entry that answers is the first
    // enumerated, not the first written.
    catalogue("Second", 7, 9);
    catalogue("First", 7, 8);
    ambrelink::loadCatalog();
    IClassFactory* object = classObject(numberedId(7));
    auto* factory = dynamic_cast<PluginFactory*>(object);
    ASSERT_NE(nullptr, factory);
    EXPECT_STREQ("First", factory->entry->DosName);
    object->Release();
}

TEST_F(Factories, APageIdentifierEqualToALaterFilterIdentifierGivesTheEarlierEntrysPage) {
    catalogue("Aaa", 1, 5);  // its page identifier ...
    catalogue("Bbb", 5, 6);  // ... is the next entry's filter identifier
    ambrelink::loadCatalog();
    // Both identifiers of one entry are tried before the next entry. If all filter identifiers
    // were searched first, 5 would find Bbb's filter instead of Aaa's page.
    IClassFactory* object = classObject(numberedId(5));
    auto* page = dynamic_cast<PluginPageFactory*>(object);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(&entryNamed("Aaa").clsidProps, page->clsidProps);
    object->Release();
}

TEST_F(Factories, CountsStartAtTheFirstQueryAndTheLastReleaseDestroys) {
    catalogue("Echo", 1, 2);
    ambrelink::loadCatalog();
    LONG before = liveObjectCount;

    IClassFactory* factory = classObject(numberedId(1));
    EXPECT_EQ(before + 1, liveObjectCount);
    // Whatever references the lookup took on the way are given back; only the caller's remains.
    EXPECT_EQ(1, dynamic_cast<ambrelink::FactoryBase*>(factory)->referenceCount());

    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    // COM identifies an object by its IUnknown pointer; here it is the same as the factory's own
    // pointer.
    EXPECT_EQ(static_cast<IUnknown*>(factory), unknown);
    void* other = &other;
    // A refused query must clear the pointer and take no reference, or the counts below would be
    // one too high.
    EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_Unsupported, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(E_POINTER, factory->QueryInterface(IID_IClassFactory, nullptr));

    // Two references are held, one from classObject and one from the IUnknown query: the first
    // release leaves 1, the second leaves 0 and destroys the factory.
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_EQ(before + 1, liveObjectCount);
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(before, liveObjectCount);
}

TEST_F(Factories, AClassObjectAskedForAnotherInterfaceIsGoneAgain) {
    catalogue("Echo", 1, 2);
    ambrelink::loadCatalog();
    LONG before = liveObjectCount;
    // Identifier 1 asks for the filter factory and 2 for the page factory; neither may stay behind
    // after the refusal.
    for (uint32_t id : {1u, 2u}) {
        void* object = &object;
        EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(numberedId(id), IID_Unsupported, &object));
        EXPECT_EQ(nullptr, object);
        EXPECT_EQ(before, liveObjectCount);
    }
    // Without a place for the result the call is refused, and again no factory is left alive.
    EXPECT_EQ(E_POINTER, DllGetClassObject(numberedId(1), IID_IClassFactory, nullptr));
    EXPECT_EQ(before, liveObjectCount);
}

TEST_F(Factories, TheFilterFactoryMakesFiltersAndThePageFactoryPages) {
    catalogue("Echo", 1, 2);  // its library does not exist: the filter works without a plug-in
    ambrelink::loadCatalog();
    LONG before = liveObjectCount;

    IClassFactory* filterFactory = classObject(numberedId(1));
    void* object = &object;
    ASSERT_EQ(S_OK, filterFactory->CreateInstance(nullptr, IID_IBaseFilter, &object));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(before + 2, liveObjectCount);  // the factory and the filter
    CLSID filterClass{};
    EXPECT_EQ(S_OK, static_cast<IBaseFilter*>(object)->GetClassID(&filterClass));
    // The filter reports its entry's filter identifier as its class, so a host that saves the
    // class can ask for the same entry again.
    EXPECT_TRUE(IsEqualGUID(numberedId(1), filterClass));
    static_cast<IBaseFilter*>(object)->Release();
    EXPECT_EQ(before + 1, liveObjectCount);

    object = &object;
    EXPECT_EQ(E_NOINTERFACE, filterFactory->CreateInstance(nullptr, IID_Unsupported, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(before + 1, liveObjectCount);  // the refused filter is gone again
    EXPECT_EQ(E_POINTER, filterFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // With the filter factory gone the count is back at its starting value, so the page half can
    // expect the same numbers.
    filterFactory->Release();

    IClassFactory* pageFactory = classObject(numberedId(2));
    object = &object;
#ifdef _WIN32
    ASSERT_EQ(S_OK, pageFactory->CreateInstance(nullptr, IID_IPropertyPage, &object));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(before + 2, liveObjectCount);  // the factory and the page
    PROPPAGEINFO info = {};
    EXPECT_EQ(S_OK, static_cast<IPropertyPage*>(object)->GetPageInfo(&info));
    // GetPageInfo hands over a title allocated with COM's task allocator, which the caller has to
    // free.
    CoTaskMemFree(info.pszTitle);
    static_cast<IPropertyPage*>(object)->Release();
    EXPECT_EQ(before + 1, liveObjectCount);
    object = &object;
    EXPECT_EQ(E_NOINTERFACE, pageFactory->CreateInstance(nullptr, IID_Unsupported, &object));
    EXPECT_EQ(before + 1, liveObjectCount);  // the refused page is gone again
#else
    // No user interface in this build.
    EXPECT_EQ(E_NOTIMPL, pageFactory->CreateInstance(nullptr, IID_IUnknown, &object));
#endif
    // Either branch ends in a refused request made with a non-null pointer, so this one check
    // covers both.
    EXPECT_EQ(nullptr, object);
    pageFactory->Release();
    EXPECT_EQ(before, liveObjectCount);
}

TEST_F(Factories, ALockedFactoryOutlivesItsLastRelease) {
    catalogue("Echo", 1, 2);
    ambrelink::loadCatalog();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    LONG before = liveObjectCount;
    IClassFactory* factory = classObject(numberedId(1));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    // From here only the lock keeps the factory alive, and the pointer with it; the unlock below
    // is the last use allowed.
    factory->Release();
    EXPECT_EQ(before + 1, liveObjectCount);
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    CoUninitialize();
    EXPECT_EQ(before, liveObjectCount);
}

TEST_F(Factories, LockServerGoesThroughComsExternalLockOfTheFactory) {
    catalogue("Echo", 1, 2);
    ambrelink::loadCatalog();
    LONG before = liveObjectCount;
    IClassFactory* factory = classObject(numberedId(1));
    // The same object seen through its base, to read the count directly. It takes no reference of
    // its own, so it must not be used once the factory is gone.
    auto* counted = dynamic_cast<ambrelink::FactoryBase*>(factory);
    // Without COM on this thread there is no lock to take.
    EXPECT_EQ(CO_E_NOTINITIALIZED, factory->LockServer(TRUE));
    // The failed lock must leave no reference behind: still just the one from classObject.
    EXPECT_EQ(1, counted->referenceCount());

    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // An unlock without a lock leaves the factory as it is.
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    // If the stray unlock had dropped a reference, the factory would already be destroyed here.
    EXPECT_EQ(1, counted->referenceCount());
    // Locks are counted; the factory lives until the last one is undone.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    // Two locks are held and the test's reference goes. The first unlock leaves one lock and the
    // factory alive, the second destroys it.
    factory->Release();
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(before + 1, liveObjectCount);
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(before, liveObjectCount);

    // A lock still held when COM closes on the thread is let go then.
    factory = classObject(numberedId(1));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory->Release();
    EXPECT_EQ(before + 1, liveObjectCount);
    CoUninitialize();
    EXPECT_EQ(before, liveObjectCount);
}

TEST_F(Factories, EntriesMarkedBadAnswerNoClassObject) {
    catalogue("Bad", 3, 4);
    registry.setNumber("Bad", "isBad", 1);
    // With a usable entry present the catalogue cannot be empty, a state that would show a further
    // box and upset the expected list.
    catalogue("Good", 5, 6);
    ambrelink::loadCatalog();
    ShownBoxes shown;
    // Both the filter and the page identifier of the bad entry are refused, with one box for each
    // request.
    for (uint32_t id : {3u, 4u}) {
        void* object = &object;
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(numberedId(id), IID_IClassFactory, &object));
        EXPECT_EQ(nullptr, object);
    }
    auto notRegistered = errorBox("Ambrelink 3.0 Error", "An object was requested that is not registered.");
    EXPECT_EQ((std::vector{notRegistered, notRegistered}), shown.boxes());
}

TEST_F(Factories, DllMainStoresTheModuleAndOnlyLoadAndUnloadTouchTheCatalogue) {
    catalogue("Echo", 1, 2);
    ambrelink::loadCatalog();
    // The module handle and the registering flag are global to the process, so both are put back
    // at the end for the tests that follow.
    HINSTANCE saved = ambrelink::moduleInstance;
    // With the registry emptied, a thread notification that reloaded the catalogue would show as a
    // size other than 1.
    registry.remove();
    // Set to true so that a notification resetting the flag would be noticed.
    ambrelink::registering = true;
    for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH)}) {
        // A made-up handle, different in each round: attach is reason 2 and gives 0x1002, detach
        // is 3 and gives 0x1003. A handle kept from the round before would not match.
        HINSTANCE marker = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x1000 + reason));
        EXPECT_TRUE(DllMain(marker, reason, nullptr));
        EXPECT_EQ(marker, ambrelink::moduleInstance);
        EXPECT_EQ(1u, pluginCatalog.size());
        EXPECT_TRUE(ambrelink::registering);
    }
    ambrelink::registering = false;
    ambrelink::moduleInstance = saved;
}

}  // namespace
