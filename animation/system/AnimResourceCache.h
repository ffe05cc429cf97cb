#pragma once
#include "animation/resources/AnimResourceKey.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <unordered_map>

// The cache of loaded animation resources: a budgeted list, most recently used first,
// that drops its least recently used resources while their sizes exceed the budget, and
// a pinned list the budget does not touch. The lists run through the resources' own
// links; the cache holds one reference for each listed resource. Keys it knows map to
// their resource, or to none for a key only registered.
class cAnimResourceCache {
public:
    static constexpr uint32_t kDefaultBudget = 0x1800;

    cAnimResourceCache();
    ~cAnimResourceCache();
    cAnimResourceCache(const cAnimResourceCache&) = delete;
    cAnimResourceCache& operator=(const cAnimResourceCache&) = delete;

    // Moves the resource to the head of the pinned list, first removing a cached
    // resource of the same key and name.
    void Pin(cIAnimResource* resource);
    void RegisterKey(const sAnimResourceKey& key) { mResources.try_emplace(key); }
    // Marks the resource as just used: to the head of the budgeted list (unless pinned),
    // then drops least recently used resources while over budget.
    void Touch(cIAnimResource* resource);
    // Takes the resource off its list and forgets its key; nothing for an unlisted one.
    void Remove(cIAnimResource* resource);
    // False for an unknown key. True for a known one, with the resource (referenced) when
    // it is cached under that name (case ignored; a null name matches any), else null.
    bool Find(const sAnimResourceKey& key, const char* name, cIAnimResource** out);

    // No reference is added.
    cIAnimResource* GetBudgetedHead() const { return mBudgeted.head.Get(); }
    cIAnimResource* GetBudgetedTail() const { return mBudgeted.tail.Get(); }
    void SetBudget(uint32_t budget);
    void RemoveAllBudgeted() { RemoveAll(mBudgeted); }
    void RemoveAllPinned() { RemoveAll(mPinned); }
    uint32_t GetBudget() const { return mBudget; }
    uint32_t GetBudgetedTotal() const { return mBudgeted.total; }
    uint32_t GetPinnedTotal() const { return mPinned.total; }
    int32_t GetBudgetedCount() const { return mBudgeted.count; }
    int32_t GetPinnedCount() const { return mPinned.count; }

private:
    struct sList {
        cKRAutoRef<cIAnimResource> head;
        cKRAutoRef<cIAnimResource> tail;
        uint32_t total = 0;
        int32_t count = 0;
    };

    static void LinkAtHead(sList& list, cIAnimResource* resource);
    static void Unlink(sList& list, cIAnimResource* resource);
    // Adds the resource under its key unless the key is known already.
    void Enter(cIAnimResource* resource);
    void DropOverBudget();
    // Until the list is empty, whatever its total says (resources may be of size 0).
    void RemoveAll(sList& list);

    sList mPinned;
    sList mBudgeted;
    uint32_t mBudget = kDefaultBudget;
    std::unordered_map<sAnimResourceKey, cKRAutoRef<cIAnimResource>, sAnimResourceKeyHash> mResources;
};
