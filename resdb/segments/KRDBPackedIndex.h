#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class cIKRResKeyFilter;
class cIKRResKeyConverter;

// What a lookup hands back: the stored location of a record. The size word holds the
// decompressed size in bits 0-30 and the committed flag in bit 31.
struct cKRDBPackedFoundEntry {
    uint32_t mOffset = 0;
    uint32_t mStoredSize = 0;
    uint32_t mSizeWord = 0;

    uint32_t DecompressedSize() const { return mSizeWord & 0x7FFFFFFFu; }
    bool IsCommitted() const { return (mSizeWord & 0x80000000u) != 0; }
    bool IsCompressed() const { return mStoredSize < DecompressedSize(); }
};

// The full form of an entry, used to build, copy and export an index.
struct cKRDBPackedEntry28 {
    cKRResKey mKey;
    uint32_t mOffset = 0;
    uint32_t mStoredSize = 0;
    uint32_t mSizeWord = 0;
};
static_assert(sizeof(cKRDBPackedEntry28) == 28, "the 28-byte entry");

using cKRDBPackedTypeSet = std::unordered_set<uint32_t>;

// The in-memory index of a packed file. Keys inside are in the program's form; stored
// forms pass through the converter when building and exporting.
class cIKRDBPackedIndex {
public:
    virtual ~cIKRDBPackedIndex() = default;

    virtual bool IsEditable() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual uint32_t GetCount() const = 0;
    // Sums and extents in 64 bits: stored fields are 32-bit each, their sums are not.
    virtual uint64_t GetTotalStoredSize() const = 0;
    virtual uint64_t GetTotalDecompressedSize() const = 0;
    // Largest offset + stored size over all entries (0 without entries).
    virtual uint64_t GetEndOfData() const = 0;
    virtual uint64_t GetMemoryUse() const = 0;
    virtual void CollectTypes(cKRDBPackedTypeSet& types) const = 0;
    virtual void CollectGroups(cKRDBPackedTypeSet& groups) const = 0;
    // Counts the keys the filter accepts (never the compressed-record directory) and,
    // when list is given, appends them in ascending order of stored offset.
    virtual uint32_t ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) const = 0;
    // The entry of key: an exact match wins; otherwise matchAnyHigh (key's high word 0)
    // accepts any high word and fallBackToZero (key's high word not 0) accepts high word
    // 0. Among several such candidates the one with the smallest high word is returned.
    // The pointer is valid until the next lookup or change.
    virtual const cKRDBPackedFoundEntry* Find(const cKRResKey& key, bool matchAnyHigh,
                                              bool fallBackToZero) const = 0;
    virtual const cKRDBPackedFoundEntry* FindEntry(const cKRResKey& key, bool matchAnyHigh,
                                                   bool fallBackToZero) const = 0;
    // Editable form only: adds the entry when the key is absent.
    virtual void Insert(const cKRResKey& key, const cKRDBPackedFoundEntry& entry) = 0;
    // Editable form only: copies out and removes the entry Find would give.
    virtual bool Remove(const cKRResKey& key, cKRDBPackedFoundEntry& removed, bool matchAnyHigh,
                        bool fallBackToZero) = 0;
    // The exact entry gets size in bits 0-30 of its size word; bit 31 is kept.
    virtual void SetDecompressedSize(const cKRResKey& key, uint32_t size) = 0;
    // Every entry with a nonzero stored size lies inside [first, end).
    virtual bool AllInside(uint64_t first, uint64_t end) const = 0;
    // No entry with a nonzero stored size overlaps [offset, offset + size).
    virtual bool NoOverlap(uint64_t offset, uint64_t size) const = 0;
    virtual bool BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count,
                                  cIKRResKeyConverter* converter) = 0;
    virtual void ExportEntries(std::vector<cKRDBPackedEntry28>& out, cIKRResKeyConverter* converter) const = 0;
    virtual void MarkAllCommitted() = 0;

    // From the stored index block layout (5 words per entry, 6 for minor version 2).
    bool BuildFromRaw(const uint32_t* words, uint32_t count, cIKRResKeyConverter* converter,
                      uint32_t indexMinor);
    // The stored index block layout, keys through ToStoredKey.
    void ExportRaw(std::vector<uint32_t>& out, cIKRResKeyConverter* converter, uint32_t indexMinor) const;
    // One directory entry per compressed entry (4 words, 5 for minor version 2).
    void BuildDirectory(std::vector<uint32_t>& out, cIKRResKeyConverter* converter, uint32_t indexMinor) const;
};

// Whether the filter accepts the key (a null filter accepts everything).
bool KRResKeyFilterAccepts(cIKRResKeyFilter* filter, const cKRResKey& key);

// Shared by the index forms: lists entries (never the directory) by ascending offset.
uint32_t KRPackedListKeys(const std::vector<cKRDBPackedEntry28>& entries, cKRResKeyList* list,
                          cIKRResKeyFilter* filter);

// The three forms. Choosing between them is the segment's: 64 entries or more are built
// grouped, fewer (or when the grouped build fails) in buckets; edits need the editable one.
inline constexpr uint32_t kKRPackedGroupIndexMinimum = 64;
