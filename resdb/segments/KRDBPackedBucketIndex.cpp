/*
 * Searches, totals and converts index entries kept in one array grouped by bucket.
 * BuildFromEntries fills that array and the table of bucket starts from stored entries; Find and
 * SetDecompressedSize then walk just the bucket their key falls in, while the totals and range
 * checks run over the whole array. Until the first build both arrays are empty, so the two bucket
 * walks return early on an empty index instead of reading a start that does not exist.
 * ExportEntries turns the array back into stored entries, and ListKeys works from such a copy.
 */
#include "resdb/segments/KRDBPackedBucketIndex.h"

#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <algorithm>


uint64_t cKRDBPackedBucketIndex::GetTotalStoredSize() const {
    uint64_t total = 0;
    for (const auto& e : mEntries) total += e.mFound.mStoredSize;
    return total;
}

uint64_t cKRDBPackedBucketIndex::GetTotalDecompressedSize() const {
    uint64_t total = 0;
    // Bit 31 is the committed flag, not part of the size: a size word of 0x80000400 adds 1024
    // here.
    for (const auto& e : mEntries) total += e.mFound.mSizeWord & kKRPackedSizeMask;
    return total;
}

uint64_t cKRDBPackedBucketIndex::GetEndOfData() const {
    uint64_t end = 0;
    // Widened before adding, since the end may not fit 32 bits: offset 0xFFFFFFF0 with 0x20 stored
    // bytes ends at 0x100000010. An empty index gives 0.
    for (const auto& e : mEntries) end = std::max(end, uint64_t(e.mFound.mOffset) + e.mFound.mStoredSize);
    return end;
}

uint64_t cKRDBPackedBucketIndex::GetMemoryUse() const {
    return sizeof(*this) + mEntries.capacity() * sizeof(Item) + mBucketStart.capacity() * 4;
}

void cKRDBPackedBucketIndex::CollectTypes(cKRDBPackedTypeSet& types) const {
    for (const auto& e : mEntries) types.insert(e.mKey.mType);
}

void cKRDBPackedBucketIndex::CollectGroups(cKRDBPackedTypeSet& groups) const {
    for (const auto& e : mEntries) groups.insert(e.mKey.mGroup);
}

uint32_t cKRDBPackedBucketIndex::ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) const {
    std::vector<cKRDBPackedEntry28> entries;
    ExportEntries(entries, nullptr);
    return KRPackedListKeys(entries, list, filter);
}

const cKRDBPackedFoundEntry* cKRDBPackedBucketIndex::Find(const cKRResKey& key, bool matchAnyHigh,
                                                           bool fallBackToZero) const {
    if (mEntries.empty()) return nullptr;
    const bool anyHigh = matchAnyHigh && key.mHighInstance == 0;
    const bool zeroHigh = fallBackToZero && key.mHighInstance != 0;
    // The high word takes no part in the bucket, so all variants of a key that differ only there
    // lie in this one bucket.
    const uint32_t bucket = BucketOf(key);
    const Item* candidate = nullptr;
    for (uint32_t i = mBucketStart[bucket]; i < mBucketStart[bucket + 1]; ++i) {
        const auto& e = mEntries[i];
        if (e.mKey.mType != key.mType || e.mKey.mGroup != key.mGroup || e.mKey.mInstance != key.mInstance) continue;
        // An exact match wins even when a fallback candidate was met earlier in the bucket.
        if (e.mKey.mHighInstance == key.mHighInstance) return &e.mFound;
        const bool acceptable = anyHigh || (zeroHigh && e.mKey.mHighInstance == 0);
        // With matchAnyHigh and a key whose high word is 0, entries with high words 9 and 4 both
        // fit; the 4 is kept whichever comes first.
        if (acceptable && (!candidate || e.mKey.mHighInstance < candidate->mKey.mHighInstance)) candidate = &e;
    }
    return candidate ? &candidate->mFound : nullptr;
}

void cKRDBPackedBucketIndex::SetDecompressedSize(const cKRResKey& key, uint32_t size) {
    if (mEntries.empty()) return;
    const uint32_t bucket = BucketOf(key);
    for (uint32_t i = mBucketStart[bucket]; i < mBucketStart[bucket + 1]; ++i) {
        auto& e = mEntries[i];
        if (e.mKey == key) {
            e.mFound.mSizeWord = (e.mFound.mSizeWord & kKRPackedCommittedBit) | (size & kKRPackedSizeMask);
            return;
        }
    }
}

bool cKRDBPackedBucketIndex::AllInside(uint64_t first, uint64_t end) const {
    for (const auto& e : mEntries) {
        if (e.mFound.mStoredSize == 0) continue;
        // The end is exclusive: an entry at 96 with 100 stored bytes passes when end is 196 and
        // fails when it is 195.
        if (e.mFound.mOffset < first || uint64_t(e.mFound.mOffset) + e.mFound.mStoredSize > end) return false;
    }
    return true;
}

bool cKRDBPackedBucketIndex::NoOverlap(uint64_t offset, uint64_t size) const {
    if (size == 0) return true;
    for (const auto& e : mEntries) {
        if (e.mFound.mStoredSize == 0) continue;
        if (e.mFound.mOffset < offset + size && offset < uint64_t(e.mFound.mOffset) + e.mFound.mStoredSize) return false;
    }
    return true;
}

bool cKRDBPackedBucketIndex::BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count,
                                              cIKRResKeyConverter* converter) {
    std::vector<Item> items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto& e = entries[i];
        // Find computes the bucket from the key it is given, so the buckets are laid out by the
        // converted keys and not by the stored ones.
        items.push_back(Item{KRFromStoredKey(converter, e.mKey), {e.mOffset, e.mStoredSize, e.mSizeWord}});
    }
    // The entries go bucket by bucket, each bucket's in their order (a counting sort): the
    // sizes of the buckets give where each starts, and each entry then takes the next place
    // of its bucket, which leaves every start at the next bucket's; they move back by one.
    mBucketCount = BucketCountFor(count);
    mBucketStart.assign(size_t(mBucketCount) + 1, 0);
    for (const Item& item : items) ++mBucketStart[BucketOf(item.mKey) + 1];
    for (uint32_t bucket = 0; bucket < mBucketCount; ++bucket) mBucketStart[bucket + 1] += mBucketStart[bucket];
    mEntries.assign(count, Item{});
    // With bucket sizes 2, 0 and 1 the starts are 0, 2, 2, 3 before this loop and 2, 2, 3, 3 after
    // it; the shift below restores 0, 2, 2, 3.
    for (const Item& item : items) mEntries[mBucketStart[BucketOf(item.mKey)]++] = item;
    for (uint32_t bucket = mBucketCount; bucket > 0; --bucket) mBucketStart[bucket] = mBucketStart[bucket - 1];
    mBucketStart[0] = 0;
    return true;
}

void cKRDBPackedBucketIndex::ExportEntries(std::vector<cKRDBPackedEntry28>& out,
                                           cIKRResKeyConverter* converter) const {
    out.reserve(out.size() + mEntries.size());
    for (const auto& e : mEntries) {
        out.push_back(cKRDBPackedEntry28{KRToStoredKey(converter, e.mKey), e.mFound.mOffset, e.mFound.mStoredSize,
                                         e.mFound.mSizeWord});
    }
}
