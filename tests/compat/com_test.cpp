#include <windows.h>

#include "test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::u16string wide(const char* text) {
    std::u16string out(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), static_cast<int>(out.size()));
    return out;
}

TEST(GuidText, RoundTripsThroughTheBraceForm) {
    const GUID id = {0x4C895721, 0xE623, 0x11D4, {0xA3, 0xEA, 0x00, 0x50, 0xDA, 0x3E, 0xCE, 0xDF}};
    OLECHAR text[39];
    ASSERT_EQ(39, StringFromGUID2(id, text, 39));
    EXPECT_EQ(wide("{4C895721-E623-11D4-A3EA-0050DA3ECEDF}"), std::u16string(text, 39));
    GUID parsed;
    ASSERT_EQ(S_OK, CLSIDFromString(wide("{4c895721-e623-11d4-a3ea-0050da3ecedf}").c_str(), &parsed));
    EXPECT_TRUE(IsEqualGUID(id, parsed));
    EXPECT_EQ(0, StringFromGUID2(id, text, 38));
}

TEST(GuidText, RefusesMalformedText) {
    GUID parsed;
    for (const char* bad : {"", "{4C895721-E623-11D4-A3EA-0050DA3ECED}", "4C895721-E623-11D4-A3EA-0050DA3ECEDF",
                            "{4C895721-E623-11D4-A3EA-0050DA3ECEDG}", "{4C895721-E623-11D4-A3EA-0050DA3ECEDF}x"}) {
        EXPECT_TRUE(FAILED(CLSIDFromString(wide(bad).c_str(), &parsed))) << bad;
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, parsed)) << bad;
    }
}

// Counts its references; never deletes itself.
struct CountedObject : IUnknown {
    LONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
};

TEST(ExternalLocks, HoldOneReferenceWhileLockedWithinTheThreadsApartment) {
    CountedObject object;
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoLockObjectExternal(&object, TRUE, FALSE));
    EXPECT_EQ(1, object.references);

    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, FALSE, FALSE));  // nothing locked: nothing released
    EXPECT_EQ(1, object.references);
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, TRUE, FALSE));
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, TRUE, FALSE));
    EXPECT_EQ(2, object.references);  // one reference however often it is locked
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, FALSE, FALSE));
    EXPECT_EQ(2, object.references);
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, FALSE, FALSE));
    EXPECT_EQ(1, object.references);
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, FALSE, FALSE));
    EXPECT_EQ(1, object.references);

    // Closing the apartment lets go of what is still locked; an inner
    // CoUninitialize does not close it.
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));
    EXPECT_EQ(S_OK, CoLockObjectExternal(&object, TRUE, TRUE));
    CoUninitialize();
    EXPECT_EQ(2, object.references);
    CoUninitialize();
    EXPECT_EQ(1, object.references);
}

TEST(Modules, ALibraryLoadedTwiceKeepsItsNameAndOwnExportsUntilFreedTwice) {
    std::string path = testing_support::pluginPath("passthrough");
    HMODULE first = LoadLibraryA(path.c_str());
    ASSERT_NE(nullptr, first);
    HMODULE second = LoadLibraryA(path.c_str());
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(second));

    char name[4096] = {};
    EXPECT_EQ(path.size(), GetModuleFileNameA(first, name, sizeof name));
    EXPECT_EQ(path, name);
    EXPECT_NE(nullptr, GetProcAddress(first, "main"));
    EXPECT_EQ(nullptr, GetProcAddress(first, "malloc"));  // the C library's, not the plug-in's

    // A name cut to the buffer still ends in a terminator and reports the
    // whole buffer used.
    char small[5] = {};
    SetLastError(0);
    EXPECT_EQ(5u, GetModuleFileNameA(first, small, sizeof small));
    EXPECT_EQ(path.substr(0, 4), std::string(small, strnlen(small, sizeof small)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_TRUE(FreeLibrary(first));
}

TEST(CriticalSections, AreReentrantForTheirOwnerAndExcludeOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));  // the owner enters again
    BOOL otherEntered = TRUE;
    std::thread([&] { otherEntered = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherEntered);
    LeaveCriticalSection(&section);
    std::thread([&] { otherEntered = TryEnterCriticalSection(&section); }).join();
    EXPECT_FALSE(otherEntered);  // still held once
    LeaveCriticalSection(&section);
    std::thread([&] {
        otherEntered = TryEnterCriticalSection(&section);
        if (otherEntered) LeaveCriticalSection(&section);
    }).join();
    EXPECT_TRUE(otherEntered);
    DeleteCriticalSection(&section);
}

TEST(TextConversion, ConvertsBothWaysWithWindowsLengthRules) {
    EXPECT_EQ(6, MultiByteToWideChar(CP_ACP, 0, "Gain\xc3\xa9", -1, nullptr, 0));  // five characters and the zero
    WCHAR small[3];
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "Gain", -1, small, 3));
    std::u16string text = wide("dB \xe2\x82\xac");
    char back[16];
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, back, sizeof back, nullptr, nullptr);
    EXPECT_EQ(7, bytes);  // three plain bytes, three for the euro sign, the zero
    EXPECT_STREQ("dB \xe2\x82\xac", back);
    // A capacity without a buffer is refused, not written through.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "Gain", -1, nullptr, 8));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 8, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(Interlocked, CountsAtomicallyAcrossThreads) {
    LONG volatile counter = 0;
    auto work = [&] {
        for (int i = 0; i < 100000; ++i) InterlockedIncrement(&counter);
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(200000, counter);
}

}  // namespace
