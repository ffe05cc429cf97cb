#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "resdb/managers/KRResourceCacheInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <unordered_map>

// The ageing cache: every entry sits on one of four use lists. A new entry starts on
// list 0; an entry that keeps surviving the periodic ageing passes moves up a list, and
// the higher lists are aged less often, so long-lived resources stay cached longer than
// ones used once. An entry is evicted only when nobody but the cache holds its resource
// and it has been idle for some ticks. Ageing passes look at a bounded number of entries
// per list, so idle work stays small however large the cache grows. A parameter table
// chosen by mode sets the idle time, the budget, the list periods and the promotions.
class cKRResourceCache final : public cKRUnknownOfMT<cIKRResourceCache> {
public:
    static constexpr uint32_t kListCount = 4;
    // A node budget that never runs out.
    static constexpr uint32_t kUnlimited = 0xFFFFFFFF;
    static constexpr uint32_t kInitialBuckets = 100;

    // Entries of a parameter table.
    enum eParam : uint32_t {
        kMinIdleTicks = 0,     // an unused entry goes only when idle longer than this
        kListBudget = 1,       // nodes examined per list by a scheduled pass
        kFirstPeriod = 2,      // periods of lists 0..3 in schedule steps (2..5)
        kFirstPromotion = 6,   // survivals before leaving lists 0..2 (6..8, low byte)
        kParamCount = 10,
    };
    using tParams = std::array<uint32_t, kParamCount>;
    static const tParams kModeTables[3];

    cKRResourceCache();
    cKRResourceCache(const cKRResourceCache&) = delete;
    cKRResourceCache& operator=(const cKRResourceCache&) = delete;

    // Answers 1 and cIKRResourceCache.
    bool QueryInterface(uint32_t iid, void** out) override;

    void NoOp() override {}
    // A forced ageing pass over all lists, then Clear.
    void Purge() override;
    void SetFilter(cIKRResKeyFilter* filter) override;
    cIKRResKeyFilter* GetFilter() override { return mFilter; }
    // Marks the entry used now and moves it to the back of its list.
    bool Find(const cKRResKey& key, cIKRPersistResource** out) override;
    bool Insert(const cKRResKey& key, cIKRPersistResource* resource) override;
    bool Remove(const cKRResKey& key) override;
    bool Contains(const cKRResKey& key) override;
    bool Accepts(const cKRResKey& key) override;
    uint32_t ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t ListKeysOfType(cKRResKeyList* list, uint32_t type) override;
    // When enabled, one scheduled ageing step.
    bool OnIdle(uint32_t idle) override;
    bool IsEnabled() override { return mEnabled; }
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    // Forced passes over all lists until one evicts nothing (at most 8).
    bool FlushUnused() override;
    void Clear() override;

    // Stored for the owner; read by nothing.
    void SetReserved(uint32_t value) { mReserved = value; }
    // Unforced ageing does nothing while the cache holds at most this many entries.
    void SetLimit(uint32_t limit) { mLimit = limit; }
    // Selects parameter table 0, 1 or 2; other values change nothing.
    void SetMode(uint32_t mode);
    // One schedule step: decides from the list periods how many lists to age, then ages
    // them with the table's budget. flag: list 0 is aged whatever its period says.
    bool AdvanceSchedule(bool flag);
    // One ageing pass over the first listCount lists, at most budget nodes per list.
    // force evicts every unused entry at once and ignores the limit. True when any entry
    // was evicted.
    bool Age(uint32_t listCount, bool force, uint32_t budget);

    // State for tests and the owner's statistics.
    uint32_t GetTick() const { return mTick; }
    uint32_t GetEntryCount() const { return mEntryCount; }
    uint32_t GetLimit() const { return mLimit; }
    uint32_t GetReserved() const { return mReserved; }
    const tParams& GetParams() const { return *mParams; }
    // The list (0-3) an entry is on; -1 when the key is not cached.
    int32_t GetLevel(const cKRResKey& key) const;

private:
    ~cKRResourceCache() override;

    struct sLink {
        sLink() = default;
        // Links point at their own storage: never copied or moved.
        sLink(const sLink&) = delete;
        sLink& operator=(const sLink&) = delete;
        sLink* next = this;
        sLink* prev = this;
    };
    // Lives inside the key map's entry (entries never move), so one allocation per insert.
    struct sNode : sLink {
        cIKRPersistResource* resource = nullptr;  // one reference; null marks a dead node
        cKRResKey mapKey;                          // the key the map holds this node under
        uint8_t level = 0;
        uint8_t survivals = 0;
        uint8_t inUse = 1;
        uint32_t idleSince = 0;
    };
    static void Unlink(sLink* link);
    static void PushBack(sLink& head, sLink* link);
    // Moves the nodes from the front of list up to (not including) stop to its back.
    static void RotateFront(sLink& head, sLink* stop);
    // Drops a node: its reference, its place on its list and its map entry (its storage).
    void Evict(sNode* node);
    // Files a promoted node under its resource's key when that was changed since it was
    // cached, so that Find of the new key finds it.
    void FollowResourceKey(sNode* node);

    std::array<sLink, kListCount> mLists;
    std::unordered_map<cKRResKey, sNode, cKRResKeyBucketHash> mMap;
    cIKRResKeyFilter* mFilter = nullptr;
    uint32_t mTick = 0;
    uint32_t mEntryCount = 0;
    uint32_t mLimit = 0;
    const tParams* mParams = &kModeTables[0];
    std::array<uint32_t, kListCount> mPeriodCounters{};
    bool mEnabled = true;
    uint32_t mReserved = 0;
};
