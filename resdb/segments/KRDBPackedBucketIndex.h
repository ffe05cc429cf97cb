/*
 * Holds a packed file's index in a compact form that is filled in one go by BuildFromEntries and
 * then searched. Insert and Remove leave it as it is; only SetDecompressedSize changes an entry
 * after the build. The pointers Find returns lead into the entry array, so they must not be kept
 * across another build.
 */
#pragma once
#include "resdb/segments/KRDBPackedIndex.h"

// The read-only index of fewer than 64 entries: entries sorted by bucket
// (type + group + instance) mod m, with m about one bucket per entry.
class cKRDBPackedBucketIndex final : public cIKRDBPackedIndex {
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
    const cKRDBPackedFoundEntry* FindEntry(const cKRResKey& key, bool matchAnyHigh,
                                           bool fallBackToZero) const override {
        return Find(key, matchAnyHigh, fallBackToZero);
    }
    void Insert(const cKRResKey&, const cKRDBPackedFoundEntry&) override {}
    bool Remove(const cKRResKey&, cKRDBPackedFoundEntry&, bool, bool) override { return false; }
    void SetDecompressedSize(const cKRResKey& key, uint32_t size) override;
    bool AllInside(uint64_t first, uint64_t end) const override;
    bool NoOverlap(uint64_t offset, uint64_t size) const override;
    bool BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count, cIKRResKeyConverter* converter) override;
    void ExportEntries(std::vector<cKRDBPackedEntry28>& out, cIKRResKeyConverter* converter) const override;
    void MarkAllCommitted() override {}

    // Gives one more than a multiple of 6, so never 0 and never divisible by 2 or 3: 10 entries
    // get 7 buckets, 63 get 61, and 0 to 5 get a single one.
    static uint32_t BucketCountFor(uint32_t count) { return count - count % 6 + 1; }

private:
    // The sum may wrap at 32 bits; that does no harm, as building and searching wrap alike.
    uint32_t BucketOf(const cKRResKey& key) const { return (key.mType + key.mGroup + key.mInstance) % mBucketCount; }

    struct Item {
        cKRResKey mKey;
        cKRDBPackedFoundEntry mFound;
    };
    std::vector<Item> mEntries;
    // Bucket b holds the entries from position [b] up to, not including, [b + 1]; the last
    // position is the entry count.
    std::vector<uint32_t> mBucketStart;  // m + 1 positions
    uint32_t mBucketCount = 1;
};
