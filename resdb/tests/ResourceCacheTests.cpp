#include "framework/com/KRAutoRef.h"
#include "framework/com/KRResKeyFilters.h"
#include "resdb/managers/KRResourceCache.h"
#include "resdb/tests/NoteResource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kAll = cKRResourceCache::kUnlimited;

cKRResKey Key(uint32_t instance, uint32_t type = 0x4e4f5445) { return {type, 7, instance, 0}; }

// A new cache (the test's reference) and notes the test may hold or let go.
class ResourceCacheTest : public ::testing::Test {
protected:
    void SetUp() override { mCache = new cKRResourceCache; }
    void TearDown() override {
        mHeld.clear();
        mCache->Purge();
        mCache.Reset();
        EXPECT_EQ(NoteResource::sLive, mLiveBefore) << "a cached resource leaked";
    }

    // Inserts a fresh note under key; held: the test keeps a reference too.
    void Add(const cKRResKey& key, bool held = false) {
        cKRAutoRef<cIKRPersistResource> note;
        note.Adopt(MakeNote());
        ASSERT_TRUE(mCache->Insert(key, note));
        if (held) mHeld.push_back(note);
    }
    static cIKRPersistResource* MakeNote() {
        cIKRPersistResource* note = nullptr;
        (new NoteResource)->QueryInterface(cIKRPersistResource::kIID, reinterpret_cast<void**>(&note));
        return note;
    }

    const int mLiveBefore = NoteResource::sLive;
    cKRAutoRef<cKRResourceCache> mCache;
    std::vector<cKRAutoRef<cIKRPersistResource>> mHeld;
};

TEST_F(ResourceCacheTest, InsertFindRemove) {
    cKRAutoRef<cIKRPersistResource> note;
    note.Adopt(MakeNote());
    ASSERT_TRUE(mCache->Insert(Key(1, 0x10), note));
    EXPECT_EQ(note->GetRefCount(), 2u);
    cKRResKey key;
    EXPECT_EQ(*note->GetKey(&key), Key(1, 0x10)) << "the cache gives the resource its key";

    // A second insert of the key is refused and takes no reference.
    cKRAutoRef<cIKRPersistResource> other;
    other.Adopt(MakeNote());
    EXPECT_FALSE(mCache->Insert(Key(1, 0x10), other));
    EXPECT_EQ(other->GetRefCount(), 1u);

    cKRAutoRef<cIKRPersistResource> found;
    ASSERT_TRUE(mCache->Find(Key(1, 0x10), found.Receive()));
    EXPECT_EQ(found.Get(), note.Get());
    EXPECT_EQ(note->GetRefCount(), 3u);
    EXPECT_FALSE(mCache->Find(Key(2, 0x10), found.Receive()));
    EXPECT_FALSE(mCache->Contains({0x10, 7, 1, 1})) << "the high instance word takes part";

    EXPECT_TRUE(mCache->Remove(Key(1, 0x10)));
    EXPECT_FALSE(mCache->Remove(Key(1, 0x10)));
    EXPECT_FALSE(mCache->Contains(Key(1, 0x10)));
    EXPECT_EQ(mCache->GetEntryCount(), 0u);
}

TEST_F(ResourceCacheTest, FilterDecidesAcceptsAndListings) {
    EXPECT_TRUE(mCache->Accepts(Key(1, 0x53545223)));
    auto* strings = new cKRResKeyFilterStringSetType;
    strings->AddRef();
    mCache->SetFilter(strings);
    strings->Release();
    EXPECT_EQ(mCache->GetFilter(), strings);
    EXPECT_TRUE(mCache->Accepts(Key(1, 0x53545223)));
    EXPECT_FALSE(mCache->Accepts(Key(1, 0x4f424a44)));

    Add(Key(1, 0xa));
    Add(Key(2, 0xa));
    Add(Key(3, 0xb));
    cKRResKeyList keys;
    EXPECT_EQ(mCache->ListKeys(nullptr, nullptr), 3u);
    EXPECT_EQ(mCache->ListKeysOfType(&keys, 0xa), 2u);
    ASSERT_EQ(keys.size(), 2u);
    for (const cKRResKey& key : keys) EXPECT_EQ(key.mType, 0xau);
    mCache->SetFilter(nullptr);
    EXPECT_TRUE(mCache->Accepts(Key(1, 0x4f424a44)));
}

// Mode 0: an unused entry is marked idle by the first pass that sees it (tick T) and
// goes in the first pass at tick T + 2 or later; a Find in between makes it fresh.
TEST_F(ResourceCacheTest, UnusedEntryGoesTwoTicksAfterItWasSeenIdle) {
    Add(Key(1));
    Add(Key(2));
    EXPECT_FALSE(mCache->Age(1, false, kAll));  // T = 0: both seen idle
    EXPECT_FALSE(mCache->Age(1, false, kAll));  // T + 1: not yet
    {
        cKRAutoRef<cIKRPersistResource> found;
        ASSERT_TRUE(mCache->Find(Key(2), found.Receive()));
    }
    EXPECT_TRUE(mCache->Age(1, false, kAll));  // T + 2
    EXPECT_FALSE(mCache->Contains(Key(1)));
    EXPECT_TRUE(mCache->Contains(Key(2))) << "found at T + 1, so used again";
    EXPECT_EQ(mCache->GetTick(), 3u);
}

TEST_F(ResourceCacheTest, HeldEntryIsPromotedNeverEvicted) {
    Add(Key(1), true);
    for (int pass = 0; pass < 3; ++pass) EXPECT_FALSE(mCache->Age(4, true, kAll));
    EXPECT_TRUE(mCache->Contains(Key(1)));
    EXPECT_GE(mCache->GetLevel(Key(1)), 1);
    EXPECT_FALSE(mCache->FlushUnused());
    // Purge still drops the cache's own reference.
    mCache->Purge();
    EXPECT_EQ(mHeld[0]->GetRefCount(), 1u);
    EXPECT_EQ(mCache->GetEntryCount(), 0u);
}

TEST_F(ResourceCacheTest, FlushUnusedOfHeldResourcesIsOnePass) {
    Add(Key(1), true);
    Add(Key(2), true);
    EXPECT_FALSE(mCache->FlushUnused());
    EXPECT_EQ(mCache->GetTick(), 2u) << "its own step and one pass";
    mHeld.pop_back();
    EXPECT_TRUE(mCache->FlushUnused());
    EXPECT_FALSE(mCache->Contains(Key(2)));
    EXPECT_TRUE(mCache->Contains(Key(1)));
}

TEST_F(ResourceCacheTest, LimitStopsUnforcedAgeing) {
    mCache->SetLimit(5);
    for (uint32_t i = 0; i < 8; ++i) Add(Key(i));
    ASSERT_FALSE(mCache->Age(1, false, kAll));  // every entry seen idle
    ASSERT_FALSE(mCache->Age(1, false, kAll));
    const uint32_t tick = mCache->GetTick();
    EXPECT_TRUE(mCache->Age(1, false, kAll));
    EXPECT_EQ(mCache->GetEntryCount(), 5u);
    EXPECT_EQ(mCache->GetTick(), tick + 1);
    EXPECT_FALSE(mCache->Age(1, false, kAll));
    EXPECT_EQ(mCache->GetTick(), tick + 1) << "a pass at the limit does not advance the tick";
}

// A budget shorter than the list: the next pass goes on where the last one stopped.
TEST_F(ResourceCacheTest, BudgetedPassesRotateTheList) {
    for (uint32_t i = 0; i < 5; ++i) Add(Key(i));
    mCache->Age(1, false, 2);  // sees 0, 1 idle at tick 0
    mCache->Age(1, false, 2);  // sees 2, 3 at tick 1
    EXPECT_TRUE(mCache->Age(1, false, 2));  // 4 at tick 2, then 0 goes
    EXPECT_FALSE(mCache->Contains(Key(0)));
    EXPECT_TRUE(mCache->Contains(Key(1)));
}

TEST_F(ResourceCacheTest, KeyChangedAfterInsertIsFullyRemoved) {
    // Evicted straight away, and evicted after a promotion under the changed key.
    for (int promoteFirst = 0; promoteFirst < 2; ++promoteFirst) {
        Add(Key(1), true);
        mHeld.back()->SetKey(Key(99));
        if (promoteFirst)
            for (int pass = 0; pass < 3; ++pass) mCache->Age(1, false, kAll);
        mHeld.clear();
        EXPECT_TRUE(mCache->FlushUnused());
        EXPECT_FALSE(mCache->Contains(Key(1))) << promoteFirst;
        EXPECT_FALSE(mCache->Contains(Key(99))) << promoteFirst;
        EXPECT_EQ(mCache->GetEntryCount(), 0u);
        EXPECT_EQ(mCache->ListKeys(nullptr, nullptr), 0u);
    }
}

// A promotion files the entry under the resource's changed key; when another entry
// already has that key, that one stays what Find answers.
TEST_F(ResourceCacheTest, PromotionFollowsAChangedKey) {
    Add(Key(1), true);
    Add(Key(2), true);
    Add(Key(3), true);
    mHeld[0]->SetKey(Key(99));
    mHeld[1]->SetKey(Key(3));
    for (int pass = 0; pass < 3; ++pass) mCache->Age(1, false, kAll);
    cKRAutoRef<cIKRPersistResource> found;
    ASSERT_TRUE(mCache->Find(Key(99), found.Receive()));
    EXPECT_EQ(found.Get(), mHeld[0].Get());
    EXPECT_EQ(mCache->GetLevel(Key(99)), 1);
    EXPECT_FALSE(mCache->Contains(Key(1)));
    ASSERT_TRUE(mCache->Find(Key(3), found.Receive()));
    EXPECT_EQ(found.Get(), mHeld[2].Get());
    EXPECT_TRUE(mCache->Contains(Key(2)));
    EXPECT_EQ(mCache->GetEntryCount(), 3u);
}

TEST_F(ResourceCacheTest, ModesSelectTheirTablesAndOthersAreIgnored) {
    EXPECT_EQ(mCache->GetParams()[0], 1u);
    mCache->SetMode(1);
    EXPECT_EQ(mCache->GetParams()[0], 30u);
    mCache->SetMode(3);
    EXPECT_EQ(mCache->GetParams()[0], 30u);
    mCache->SetMode(2);
    EXPECT_EQ(mCache->GetParams()[2], 4u);
}

// The schedule of each mode, seen through a held entry climbing the lists: the step at
// which it reaches lists 1, 2 and 3.
TEST_F(ResourceCacheTest, ScheduleOfEachMode) {
    struct Case {
        uint32_t mode;
        int reaches[3];
    } cases[] = {
        {0, {3, 12, 60}},    // every step ages lists 0-1, even steps list 2, every 8th list 3
        {1, {60, 89, 148}},  // as mode 0 for lists 0-2, slower promotions
        {2, {6, 16, 64}},    // list 0 every step, list 1 every 4th, list 2 every 16th
    };
    for (const Case& c : cases) {
        cKRAutoRef<cKRResourceCache> cache(new cKRResourceCache);
        cache->SetMode(c.mode);
        cKRAutoRef<cIKRPersistResource> note;
        note.Adopt(MakeNote());
        ASSERT_TRUE(cache->Insert(Key(1), note));
        int reached[3] = {0, 0, 0};
        for (int step = 1; step <= 200; ++step) {
            ASSERT_TRUE(cache->OnIdle(0));
            const int32_t level = cache->GetLevel(Key(1));
            for (int32_t l = 1; l <= level; ++l)
                if (!reached[l - 1]) reached[l - 1] = step;
        }
        for (int l = 0; l < 3; ++l) EXPECT_EQ(reached[l], c.reaches[l]) << "mode " << c.mode << " list " << l + 1;
        cache->Purge();
    }
}

TEST_F(ResourceCacheTest, DisabledCacheDoesNotAgeOnIdle) {
    Add(Key(1));
    mCache->SetEnabled(false);
    EXPECT_FALSE(mCache->IsEnabled());
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(mCache->OnIdle(0));
    EXPECT_EQ(mCache->GetTick(), 0u);
    mCache->SetEnabled(true);
    for (int i = 0; i < 3; ++i) mCache->OnIdle(0);
    EXPECT_FALSE(mCache->Contains(Key(1)));
}

TEST_F(ResourceCacheTest, ClearReleasesEverything) {
    Add(Key(1), true);
    Add(Key(2));
    mCache->Clear();
    EXPECT_EQ(mCache->GetEntryCount(), 0u);
    EXPECT_FALSE(mCache->Contains(Key(1)));
    EXPECT_EQ(mHeld[0]->GetRefCount(), 1u);
}

// A cache dropped without Purge releases what it still holds.
TEST_F(ResourceCacheTest, DestroyingReleasesCachedResources) {
    cKRAutoRef<cKRResourceCache> cache(new cKRResourceCache);
    cKRAutoRef<cIKRPersistResource> note;
    note.Adopt(MakeNote());
    cache->Insert(Key(1), note);
    cache.Reset();
    EXPECT_EQ(note->GetRefCount(), 1u);
}

}  // namespace
