#pragma once
#include "resdb/segments/KRDBPackedIndex.h"

// The compact read-only index of 64 entries or more: 16 bytes per entry, grouped by
// (type, group) in a chained slot table, sorted by (high instance, instance) inside a
// group. Sizes above 0xFFFE live in an overflow table.
class cKRDBPackedGroupIndex final : public cIKRDBPackedIndex {
public:
    bool IsEditable() const override { return false; }
    bool IsEmpty() const override { return mEntries.empty(); }
    uint32_t GetCount() const override { return uint32_t(mEntries.size()); }
    uint64_t GetTotalStoredSize() const override;
    uint64_t GetTotalDecompressedSize() const override;
    uint64_t GetEndOfData() const override;
    uint64_t GetMemoryUse() const override;
    void CollectTypes(cKRDBPackedTypeSet& types) const override;
    void CollectGroups(cKRDBPackedTypeSet& groups) const override;
    uint32_t ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) const override;
    const cKRDBPackedFoundEntry* Find(const cKRResKey& key, bool matchAnyHigh, bool fallBackToZero) const override;
    const cKRDBPackedFoundEntry* FindEntry(const cKRResKey&, bool, bool) const override { return nullptr; }
    void Insert(const cKRResKey&, const cKRDBPackedFoundEntry&) override {}
    bool Remove(const cKRResKey&, cKRDBPackedFoundEntry&, bool, bool) override { return false; }
    void SetDecompressedSize(const cKRResKey& key, uint32_t size) override;
    bool AllInside(uint64_t first, uint64_t end) const override;
    bool NoOverlap(uint64_t offset, uint64_t size) const override;
    // Fails when more entries need the overflow table than 16-bit positions can address.
    bool BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count, cIKRResKeyConverter* converter) override;
    // Every exported size word has the committed bit set.
    void ExportEntries(std::vector<cKRDBPackedEntry28>& out, cIKRResKeyConverter* converter) const override;
    void MarkAllCommitted() override {}

    uint32_t GetSlotCount() const { return mSlotCount; }

private:
    struct CompactEntry {
        uint32_t mInstance;
        uint32_t mHighInstance;
        uint32_t mOffset;
        uint16_t mSize16;  // stored size, or 0xFFFF: aux16 is an overflow position
        uint16_t mAux16;   // decompressed size, or the overflow position
    };
    static_assert(sizeof(CompactEntry) == 16, "16 bytes per entry");
    struct Overflow {
        uint32_t mStoredSize;
        uint32_t mDecompressedSize;
    };
    struct Slot {
        uint32_t mType;
        uint32_t mGroup;
        uint32_t mFirst;
        int32_t mNext;  // next slot on the same hash chain, -1 at the end
    };
    static_assert(sizeof(Slot) == 16, "16 bytes per group");

    static constexpr uint16_t kOverflowMark = 0xFFFF;
    static constexpr uint32_t kInlineMax = 0xFFFE;

    uint32_t StoredSizeOf(const CompactEntry& e) const {
        return e.mSize16 == kOverflowMark ? mOverflow[e.mAux16].mStoredSize : e.mSize16;
    }
    uint32_t DecompressedSizeOf(const CompactEntry& e) const {
        return e.mSize16 == kOverflowMark ? mOverflow[e.mAux16].mDecompressedSize : e.mAux16;
    }
    int32_t FindSlot(uint32_t type, uint32_t group) const;
    CompactEntry* FindExact(const cKRResKey& key);

    std::vector<CompactEntry> mEntries;
    std::vector<Overflow> mOverflow;
    std::vector<Slot> mSlots;  // n + 1 with the sentinel
    uint32_t mSlotCount = 0;
    mutable cKRDBPackedFoundEntry mResult;
};
