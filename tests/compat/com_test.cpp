#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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

TEST(TextConversion, ConvertsBothWaysWithWindowsLengthRules) {
    EXPECT_EQ(6, MultiByteToWideChar(CP_ACP, 0, "Gain\xc3\xa9", -1, nullptr, 0));  // five characters and the zero
    WCHAR small[3];
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "Gain", -1, small, 3));
    std::u16string text = wide("dB \xe2\x82\xac");
    char back[16];
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, back, sizeof back, nullptr, nullptr);
    EXPECT_EQ(7, bytes);  // three plain bytes, three for the euro sign, the zero
    EXPECT_STREQ("dB \xe2\x82\xac", back);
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
