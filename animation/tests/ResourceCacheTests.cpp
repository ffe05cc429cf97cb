/*
 * Checks a cache that keeps resources in two groups: a budgeted list, ordered by last use and
 * trimmed from its tail, and a pinned group that the budget does not touch. The tests move
 * resources between the groups with Touch, Pin and Remove, then compare list order, totals and
 * reference counts, since the cache holds references to what it lists and must give them back.
 */
#include "animation/system/AnimResourceCache.h"
#include "animation/tests/FakeAnimResource.h"
#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

cKRAutoRef<FakeAnimResource> Make(uint32_t instance, const char* name, uint32_t sizeKB) {
    return cKRAutoRef<FakeAnimResource>(new FakeAnimResource({instance, 0}, name, sizeKB));
}

// The budgeted list from head to tail, checked against its backward links.
std::vector<std::string> BudgetedOrder(const cAnimResourceCache& cache) {
    std::vector<std::string> names;
    cIAnimResource* previous = nullptr;
    for (cIAnimResource* r = cache.GetBudgetedHead(); r; r = r->GetCacheNext()) {
        // Each resource must point back to the one just visited, and the head to null. After the
        // loop the tail must be the last one visited, or null for an empty list.
        EXPECT_EQ(r->GetCachePrevious(), previous) << r->GetLabel();
        names.push_back(r->GetLabel());
        previous = r;
    }
    EXPECT_EQ(cache.GetBudgetedTail(), previous);
    return names;
}

TEST(AnimResourceCache, TheBudgetDropsTheLeastRecentlyUsed) {
    cAnimResourceCache cache;
    EXPECT_EQ(cache.GetBudget(), 0x1800u);
    cache.SetBudget(10);
    auto a = Make(1, "a", 4), b = Make(2, "b", 4), c = Make(3, "c", 4);
    cache.Touch(a);
    cache.Touch(b);
    // The third resource brings the total to 12, above the budget of 10, so the one touched
    // longest ago, a, goes and 8 remain. Its count of 1 below is the test's own reference.
    cache.Touch(c);
    EXPECT_FALSE(a->IsCached());
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_FALSE(cache.Find({1, 0}, nullptr, nullptr)) << "a dropped resource's key is forgotten";
    EXPECT_EQ(BudgetedOrder(cache), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(cache.GetBudgetedTotal(), 8u);
    EXPECT_EQ(cache.GetBudgetedCount(), 2);

    cache.Touch(b);
    EXPECT_EQ(BudgetedOrder(cache), (std::vector<std::string>{"b", "c"})) << "touching moves to the head";
    EXPECT_EQ(cache.GetBudgetedTotal(), 8u);
    // Lowering the budget trims at once. c is at the tail and goes; b stays, because a total equal
    // to the budget is allowed.
    cache.SetBudget(4);
    EXPECT_EQ(BudgetedOrder(cache), (std::vector<std::string>{"b"}));
    EXPECT_EQ(c->GetRefCount(), 1u);
}

TEST(AnimResourceCache, PinningABudgetedResourceMovesItAndFixesBothTotals) {
    cAnimResourceCache cache;
    auto a = Make(1, "a", 4), b = Make(2, "b", 5);
    cache.Touch(a);
    cache.Touch(b);
    cache.Pin(a);
    EXPECT_TRUE(a->IsPinned());
    EXPECT_FALSE(a->IsBudgeted());
    EXPECT_EQ(cache.GetBudgetedTotal(), 5u);
    EXPECT_EQ(cache.GetBudgetedCount(), 1);
    EXPECT_EQ(cache.GetPinnedTotal(), 4u);
    EXPECT_EQ(cache.GetPinnedCount(), 1);
    EXPECT_EQ(BudgetedOrder(cache), (std::vector<std::string>{"b"}));

    cache.Touch(a);
    cache.Pin(a);
    EXPECT_EQ(cache.GetPinnedCount(), 1) << "touching or pinning a pinned resource does nothing";
    EXPECT_EQ(BudgetedOrder(cache), (std::vector<std::string>{"b"}));

    // Pinning another resource of b's key and name (case aside) takes b out.
    auto b2 = Make(2, "B", 5);
    // The match is by key and name, not by object. The totals follow: b's 5 leaves the budgeted
    // one, and the pinned one becomes 4 + 5 = 9.
    cache.Pin(b2);
    EXPECT_FALSE(b->IsCached());
    EXPECT_EQ(b->GetRefCount(), 1u);
    EXPECT_EQ(cache.GetBudgetedTotal(), 0u);
    EXPECT_EQ(cache.GetPinnedTotal(), 9u);
}

TEST(AnimResourceCache, FindTellsAnUnknownKeyFromAMissingOrOtherwiseNamedResource) {
    cAnimResourceCache cache;
    auto walk = Make(7, "Walk_anim", 1);
    cache.RegisterKey({9, 1});
    cache.Touch(walk);
    // Taken as the baseline so that the check at the end does not depend on how many references
    // the cache itself holds.
    const uint32_t held = walk->GetRefCount();
    struct Case {
        sAnimResourceKey key;
        const char* name;
        bool known;
        bool found;
    } cases[] = {
        {{8, 0}, nullptr, false, false},      {{9, 1}, nullptr, true, false},
        {{9, 0}, nullptr, false, false},      {{7, 0}, "WALK_anim", true, true},
        {{7, 0}, nullptr, true, true},        {{7, 0}, "Run_anim", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key.instance) + " " + (c.name ? c.name : "(no name)"));
        // Starts as a non-null pointer so that a miss has to clear it. A hit comes with a
        // reference, which the loop releases.
        cIAnimResource* out = walk;
        EXPECT_EQ(cache.Find(c.key, c.name, &out), c.known);
        EXPECT_EQ(out, c.found ? static_cast<cIAnimResource*>(walk.Get()) : nullptr);
        if (out) out->Release();
    }
    EXPECT_EQ(walk->GetRefCount(), held) << "every found reference was released";
}

TEST(AnimResourceCache, RemovingAnUnlistedResourceChangesNothing) {
    cAnimResourceCache cache;
    auto listed = Make(1, "a", 3), stranger = Make(1, "a", 3);
    cache.Touch(listed);
    // Shares key and name with the listed resource but is another object, so Remove has to go by
    // identity.
    cache.Remove(stranger);
    EXPECT_EQ(stranger->GetRefCount(), 1u);
    EXPECT_EQ(cache.GetBudgetedCount(), 1);
    cIAnimResource* found = nullptr;
    EXPECT_TRUE(cache.Find({1, 0}, "a", &found));
    EXPECT_EQ(found, static_cast<cIAnimResource*>(listed.Get()));
    found->Release();
}

// Resources of size 0 leave the lists too, and the cache gives back every reference.
TEST(AnimResourceCache, RemovingAllEmptiesTheListsWhateverTheSizes) {
    const int before = FakeAnimResource::sLive;
    {
        cAnimResourceCache cache;
        // The temporary holder dies at the end of the statement, which leaves the cache with the
        // only references; sLive then shows exactly what it still holds. With sizes of 0 the
        // budgeted total is 0 even while the list is filled, so it cannot serve as the sign that
        // the list is empty.
        cache.Touch(Make(1, "a", 0));
        cache.Touch(Make(2, "b", 0));
        cache.Pin(Make(3, "c", 0));
        cache.Pin(Make(4, "d", 2));
        EXPECT_EQ(FakeAnimResource::sLive, before + 4);
        cache.RemoveAllBudgeted();
        EXPECT_EQ(cache.GetBudgetedHead(), nullptr);
        EXPECT_EQ(cache.GetBudgetedCount(), 0);
        EXPECT_EQ(FakeAnimResource::sLive, before + 2);
        cache.RemoveAllPinned();
        EXPECT_EQ(cache.GetPinnedCount(), 0);
        EXPECT_EQ(FakeAnimResource::sLive, before);
        // Left in the cache on purpose, so that the end of the scope has a resource to release.
        cache.Touch(Make(5, "e", 1));
    }
    EXPECT_EQ(FakeAnimResource::sLive, before) << "the cache's end releases what it holds";
}

}  // namespace
