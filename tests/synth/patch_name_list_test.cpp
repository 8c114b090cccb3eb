// The name list a host reads: its identifiers, sizes, cuts and walks.
#include "synth/patch_name_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ambrelink::PatchNameList;

// A list handed out as the filter hands it: one reference, the caller's.
ambrelink::IProgramNameList* handedOut(PatchNameList* list) {
    ambrelink::IProgramNameList* face = nullptr;
    EXPECT_EQ(S_OK, list->QueryInterface(ambrelink::IID_IProgramNameList, reinterpret_cast<void**>(&face)));
    return face;
}

TEST(PatchNameList, AnswersItsThreeIdentifiersWithItself) {
    ambrelink::IProgramNameList* list = handedOut(PatchNameList::create("Bank 0", 1));
    for (const GUID& iid : {IID_IUnknown, ambrelink::IID_IProgramNameListLegacy, ambrelink::IID_IProgramNameList}) {
        void* object = nullptr;
        ASSERT_EQ(S_OK, list->QueryInterface(iid, &object));
        EXPECT_EQ(static_cast<void*>(list), object);
        list->Release();
    }
    void* object = nullptr;
    EXPECT_EQ(E_NOINTERFACE, list->QueryInterface(IID_IClassFactory, &object));
    EXPECT_EQ(E_POINTER, list->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(2u, list->AddRef());
    EXPECT_EQ(1u, list->Release());
    EXPECT_EQ(0u, list->Release());
}

TEST(PatchNameList, AnEmptyListHasNothingToGive) {
    ambrelink::IProgramNameList* list = handedOut(PatchNameList::create("Bank 3", 0));
    LONG count = -1;
    EXPECT_EQ(S_OK, list->GetCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, list->GetEntryCount(&count));
    EXPECT_EQ(0, count);
    char name[16];
    EXPECT_EQ(E_INVALIDARG, list->GetName(0, name, sizeof name));
    void* position = nullptr;
    EXPECT_EQ(S_OK, list->GetFirstPosition(&position));
    EXPECT_EQ(S_FALSE, list->GetNext(&position, nullptr, name, sizeof name));
    EXPECT_EQ(S_FALSE, list->GetNameByKey(0, name, sizeof name));
    list->Release();
}

TEST(PatchNameList, NamesAreCutToTheBufferAndTitlesLeftOutWhenTheyDoNotFit) {
    PatchNameList* filled = PatchNameList::create("Bank 12", 3);
    filled->setName(0, "Warm Strings");  // 12 characters
    filled->setName(2, std::string(300, 'x').c_str());
    ambrelink::IProgramNameList* list = handedOut(filled);

    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(S_OK, list->GetName(0, buffer, 5));
    EXPECT_EQ("Warm", std::string(buffer));
    EXPECT_EQ('#', buffer[5]) << "nothing written past the size";
    EXPECT_EQ(S_OK, list->GetName(1, buffer, sizeof buffer));
    EXPECT_EQ("", std::string(buffer));
    EXPECT_EQ(S_OK, list->GetName(2, buffer, sizeof buffer));
    EXPECT_EQ(255u, std::string(buffer).size());
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(S_OK, list->GetName(0, buffer, 0));
    EXPECT_EQ('#', buffer[0]);

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(S_OK, list->GetTitle(buffer, 7));
    EXPECT_EQ(std::string(7, '\0'), std::string(buffer, 7));
    EXPECT_EQ(S_OK, list->GetTitle(buffer, 8));
    EXPECT_EQ("Bank 12", std::string(buffer));

    EXPECT_EQ(E_INVALIDARG, list->GetName(3, buffer, 8));
    EXPECT_EQ(E_INVALIDARG, list->GetName(-1, buffer, 8));
    EXPECT_EQ(S_FALSE, list->GetNameByKey(3, buffer, 8));
    EXPECT_EQ(S_OK, list->GetNameByKey(0, buffer, 8));
    EXPECT_EQ("Warm St", std::string(buffer));
    list->Release();
}

TEST(PatchNameList, AWalkReportsEveryIndexInOrderThenStops) {
    PatchNameList* filled = PatchNameList::create("Params", 3);
    filled->setName(0, "Cutoff");
    filled->setName(1, "Resonance");
    filled->setName(2, "Drive");
    ambrelink::IProgramNameList* list = handedOut(filled);
    void* position = nullptr;
    ASSERT_EQ(S_OK, list->GetFirstPosition(&position));
    char name[32];
    for (LONG expected = 0; expected < 3; ++expected) {
        LONG index = -1;
        ASSERT_EQ(S_OK, list->GetNext(&position, &index, name, sizeof name));
        EXPECT_EQ(expected, index);
    }
    EXPECT_EQ("Drive", std::string(name));
    EXPECT_EQ(S_FALSE, list->GetNext(&position, nullptr, name, sizeof name));
    void* none = nullptr;
    EXPECT_EQ(S_FALSE, list->GetNext(&none, nullptr, name, sizeof name));

    EXPECT_EQ(E_POINTER, list->GetTitle(nullptr, 4));
    EXPECT_EQ(E_POINTER, list->GetCount(nullptr));
    EXPECT_EQ(E_POINTER, list->GetEntryCount(nullptr));
    EXPECT_EQ(E_POINTER, list->GetName(0, nullptr, 4));
    EXPECT_EQ(E_POINTER, list->GetFirstPosition(nullptr));
    EXPECT_EQ(E_POINTER, list->GetNext(nullptr, nullptr, name, 4));
    EXPECT_EQ(E_POINTER, list->GetNext(&position, nullptr, nullptr, 4));
    EXPECT_EQ(E_POINTER, list->GetNameByKey(0, nullptr, 4));
    list->Release();
}

}  // namespace
