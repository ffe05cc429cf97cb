/*
 * Exercises two name tables: the scene-graph registry, which interns strings under
 * reference-counted indices, and a small name-index registry that holds at most 32 names matched
 * without case. The fixture initializes the first and shuts it down around each of its tests, so
 * tests that expect literal indices such as 3 or 100 rely on starting from an empty table. Raw
 * indices from Intern are counted by hand, while cSGNameHandle counts through its constructors,
 * assignment and destruction. An empty result from Enumerate at the end of a test shows that no
 * reference was left behind.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStringHash.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class NameRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { mRegistry->Init(); }
    void TearDown() override { mRegistry->Shutdown(); }
    cKRSceneGraphNameRegistry* mRegistry = cKRSceneGraphNameRegistry::Get();
};

TEST_F(NameRegistryTest, CaseFoldingDecidesWhichNamesShareAnIndex) {
    // False folds the text before the lookup, so "Wood" is stored as "wood"; true looks up the
    // bytes as given, so "Wood" then gets an entry of its own.
    const int32_t folded = mRegistry->Intern("Wood", false);
    EXPECT_EQ(mRegistry->Intern("wood", true), folded);
    EXPECT_NE(mRegistry->Intern("Wood", true), folded);
    EXPECT_STREQ(mRegistry->GetString(folded), "wood");
    EXPECT_EQ(mRegistry->GetFoldedCRC(mRegistry->Intern("Wood", true)), mRegistry->GetFoldedCRC(folded));
    EXPECT_EQ(mRegistry->GetFoldedCRC(folded), KRHashString32("wood", true));
}

TEST_F(NameRegistryTest, AsciiFoldingLeavesOtherBytesAlone) {
    // The bytes are É, T, é in UTF-8. Only T lies in A to Z; folding É as well would turn its
    // second byte 89 into A9.
    const int32_t index = mRegistry->Intern("\xC3\x89T\xC3\xA9", false);
    EXPECT_STREQ(mRegistry->GetString(index), "\xC3\x89t\xC3\xA9");
}

TEST_F(NameRegistryTest, InterningAddsNoReferenceAndTheLastReleaseFreesTheIndex) {
    const int32_t index = mRegistry->Intern("bark", true);
    EXPECT_EQ(mRegistry->GetReferenceCount(index), 0u);
    mRegistry->AddRefIndex(index);
    EXPECT_EQ(mRegistry->Intern("bark", true), index);
    EXPECT_EQ(mRegistry->GetReferenceCount(index), 1u);
    mRegistry->ReleaseIndex(index);
    EXPECT_STREQ(mRegistry->GetString(index), "");
    EXPECT_EQ(mRegistry->Enumerate(), std::vector<int32_t>{});
}

TEST_F(NameRegistryTest, FreedIndicesAreReusedMostRecentFirst) {
    std::vector<int32_t> indices;
    for (int i = 0; i < 6; ++i) {
        indices.push_back(mRegistry->Intern(("n" + std::to_string(i)).c_str(), true));
        // One reference each, so that a single ReleaseIndex below reaches 0 and frees the index.
        mRegistry->AddRefIndex(indices.back());
    }
    ASSERT_EQ(indices[3], 3);
    mRegistry->ReleaseIndex(3);
    mRegistry->ReleaseIndex(5);
    // Index 5 was released last and comes back first, then 3; with no freed index left, new3 takes
    // the next unused one, 6.
    EXPECT_EQ(mRegistry->Intern("new1", true), 5);
    EXPECT_EQ(mRegistry->Intern("new2", true), 3);
    EXPECT_EQ(mRegistry->Intern("new3", true), 6);
}

TEST_F(NameRegistryTest, InvalidCallsAnswerEmpty) {
    EXPECT_EQ(mRegistry->Intern("", true), -1);
    EXPECT_EQ(mRegistry->Intern(nullptr, true), -1);
    for (int32_t index : {-1, 0, 1000}) {
        EXPECT_STREQ(mRegistry->GetString(index), "");
        EXPECT_EQ(mRegistry->GetLength(index), 0u);
        EXPECT_EQ(mRegistry->GetNameHash(index), 0u);
        EXPECT_EQ(mRegistry->GetFoldedCRC(index), 0u);
        mRegistry->ReleaseIndex(index);
    }
    mRegistry->Shutdown();
    EXPECT_EQ(mRegistry->Intern("late", true), -1) << "after Shutdown";
    // TearDown shuts the registry down once more, so it is initialized again first.
    mRegistry->Init();
}

TEST_F(NameRegistryTest, TheTableGrowsAtThe194thEntry) {
    EXPECT_EQ(mRegistry->GetBucketCount(), 193u);
    // g0 to g192 make 193 entries, as many as there are buckets, and do not grow the table; one
    // more does. Indices survive the rehash, so g100 is still 100.
    for (int i = 0; i < 193; ++i) mRegistry->Intern(("g" + std::to_string(i)).c_str(), true);
    EXPECT_EQ(mRegistry->GetBucketCount(), 193u);
    mRegistry->Intern("g193", true);
    EXPECT_EQ(mRegistry->GetBucketCount(), 389u);
    EXPECT_STREQ(mRegistry->GetString(0), "g0") << "entries survive the rehash";
    EXPECT_EQ(mRegistry->Intern("g100", true), 100);
}

TEST_F(NameRegistryTest, HandlesOwnOneReferenceEach) {
    {
        cSGNameHandle empty;
        cSGNameHandle copy(empty);
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_STREQ(copy.GetString(), "");

        cSGNameHandle folded("Stone", false);
        cSGNameHandle lower("stone", true);
        EXPECT_EQ(folded.GetIndex(), lower.GetIndex());
        EXPECT_EQ(mRegistry->GetReferenceCount(folded.GetIndex()), 2u);
        EXPECT_EQ(folded.GetLength(), 5u);

        cSGNameHandle& self = folded;
        // With lower gone, folded holds the last reference: an assignment that released before it
        // added would drop the count to 0 and free the entry.
        lower.Release();
        folded = self;
        EXPECT_EQ(mRegistry->GetReferenceCount(folded.GetIndex()), 1u);
        EXPECT_STREQ(folded.GetString(), "stone") << "self-assignment keeps the entry";

        cSGNameHandle fromNull;
        cSGNameHandle::FromName(&fromNull, nullptr);
        EXPECT_TRUE(fromNull.IsEmpty());
        cSGNameHandle kept;
        cSGNameHandle::FromName(&kept, "Mixed");
        EXPECT_STREQ(kept.GetString(), "Mixed");
    }
    EXPECT_EQ(mRegistry->Enumerate(), std::vector<int32_t>{});
}

// Resource reads may intern names on the loader thread while the main thread does.
TEST_F(NameRegistryTest, HandlesOnTwoThreadsKeepTheCountsRight) {
    // Both threads cycle through the same 7 shared names, so one may free an entry while the other
    // interns it; the 13 own names per seed keep other entries coming and going.
    auto work = [](int seed) {
        for (int i = 0; i < 2000; ++i) {
            cSGNameHandle a(("shared" + std::to_string(i % 7)).c_str(), false);
            cSGNameHandle b(("own" + std::to_string(seed) + "_" + std::to_string(i % 13)).c_str(), true);
            cSGNameHandle c(a);
        }
    };
    std::thread other(work, 1);
    work(2);
    other.join();
    EXPECT_EQ(mRegistry->Enumerate(), std::vector<int32_t>{});
}

TEST(NameIndexRegistryTest, StartsWithPracticalAndMatchesWithoutCase) {
    cKRAutoRef<cKRNameIndexRegistry> registry(new cKRNameIndexRegistry);
    EXPECT_EQ(registry->GetNameCount(), 1u);
    EXPECT_STREQ(registry->GetName(0), "Practical");
    EXPECT_EQ(registry->RegisterName("PRACTICAL"), 0u);
    const uint32_t index = registry->RegisterName("glass");
    EXPECT_EQ(registry->RegisterName("GLASS"), index);
    EXPECT_STREQ(registry->GetName(index), "glass");
    EXPECT_EQ(registry->GetName(32), nullptr);
    const uint32_t empty = registry->RegisterName("");
    EXPECT_EQ(registry->GetName(empty), nullptr);
}

TEST(NameIndexRegistryTest, AFullRegistryStillAnswersTheNamesItHolds) {
    cKRAutoRef<cKRNameIndexRegistry> registry(new cKRNameIndexRegistry);
    // Slot 0 already holds "Practical", so 31 more names fill the table.
    for (uint32_t i = 1; i < cKRNameIndexRegistry::kMaxNames; ++i)
        EXPECT_EQ(registry->RegisterName(("name" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(registry->GetNameCount(), 32u);
    EXPECT_EQ(registry->RegisterName("NAME31"), 31u);
    EXPECT_EQ(registry->RegisterName("name7"), 7u);
    // A new name finds no room and gets 0, the index of "Practical".
    EXPECT_EQ(registry->RegisterName("one too many"), 0u);
    EXPECT_EQ(registry->GetNameCount(), 32u);
}

}  // namespace
