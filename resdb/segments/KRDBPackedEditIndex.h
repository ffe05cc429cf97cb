/*
 * Declares the index form used while a packed file's entries change, built on a hash table that
 * looks up whole keys. Lookups may fall back to another high word, as in the bucket form, so
 * callers can use either through the shared interface. A pointer returned by Find stays valid
 * while other entries are added or removed, and ends with its own entry's removal or a rebuild.
 */
#pragma once
#include "resdb/segments/KRDBPackedIndex.h"

#include <unordered_map>

// Keys that share the instance but differ in type, group or high word get the same hash. The table
// still tells them apart by comparing keys, so such keys cost time, not correctness.
struct cKRResKeyInstanceHash {
    // The instance word spreads keys well enough: most keys of a file differ there.
    size_t operator()(const cKRResKey& key) const { return key.mInstance; }
};

// The editable index: a hash table of entries keyed by the whole key.
class cKRDBPackedEditIndex final : public cIKRDBPackedIndex {
public:
    cKRDBPackedEditIndex();

    bool IsEditable() const override { return true; }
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
    void Insert(const cKRResKey& key, const cKRDBPackedFoundEntry& entry) override;
    bool Remove(const cKRResKey& key, cKRDBPackedFoundEntry& removed, bool matchAnyHigh,
                bool fallBackToZero) override;
    void SetDecompressedSize(const cKRResKey& key, uint32_t size) override;
    bool AllInside(uint64_t first, uint64_t end) const override;
    bool NoOverlap(uint64_t offset, uint64_t size) const override;
    bool BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count, cIKRResKeyConverter* converter) override;
    void ExportEntries(std::vector<cKRDBPackedEntry28>& out, cIKRResKeyConverter* converter) const override;
    void MarkAllCommitted() override;

    // Visits every entry (table order).
    template <class Visit>
    void ForEach(Visit&& visit) const {
        // The visitor must not insert into or remove from this index: a rehash or the loss of the
        // current entry would invalidate the running loop.
        for (const auto& [key, entry] : mEntries) visit(key, entry);
    }

private:
    std::unordered_map<cKRResKey, cKRDBPackedFoundEntry, cKRResKeyInstanceHash> mEntries;
};
