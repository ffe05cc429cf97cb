/*
 * Keeps a packed file's index in a hash table so that entries can be added, removed and marked
 * while the file is being changed. BuildFromEntries loads the stored entries with their committed
 * bit set, Insert adds entries with the size word the caller gives, and MarkAllCommitted sets the
 * bit on the whole table. Find serves Remove too, so both pick the same entry for the same flags.
 * ExportEntries writes the entries out in table order, which is not sorted.
 */
#include "resdb/segments/KRDBPackedEditIndex.h"

#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/managers/KRResKeyMapping.h"

cKRDBPackedEditIndex::cKRDBPackedEditIndex() { mEntries.reserve(100); }

uint64_t cKRDBPackedEditIndex::GetTotalStoredSize() const {
    uint64_t total = 0;
    for (const auto& [key, e] : mEntries) total += e.mStoredSize;
    return total;
}

uint64_t cKRDBPackedEditIndex::GetTotalDecompressedSize() const {
    uint64_t total = 0;
    for (const auto& [key, e] : mEntries) total += e.DecompressedSize();
    return total;
}

uint64_t cKRDBPackedEditIndex::GetEndOfData() const {
    uint64_t end = 0;
    for (const auto& [key, e] : mEntries) end = std::max(end, uint64_t(e.mOffset) + e.mStoredSize);
    return end;
}

uint64_t cKRDBPackedEditIndex::GetMemoryUse() const {
    // An estimate: each entry is counted with two pointers for its table node, and each bucket
    // with one.
    return sizeof(*this) + mEntries.size() * (sizeof(cKRResKey) + sizeof(cKRDBPackedFoundEntry) + 2 * sizeof(void*)) +
           mEntries.bucket_count() * sizeof(void*);
}

void cKRDBPackedEditIndex::CollectTypes(cKRDBPackedTypeSet& types) const {
    for (const auto& [key, e] : mEntries) types.insert(key.mType);
}

void cKRDBPackedEditIndex::CollectGroups(cKRDBPackedTypeSet& groups) const {
    for (const auto& [key, e] : mEntries) groups.insert(key.mGroup);
}

uint32_t cKRDBPackedEditIndex::ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) const {
    std::vector<cKRDBPackedEntry28> entries;
    ExportEntries(entries, nullptr);
    return KRPackedListKeys(entries, list, filter);
}

const cKRDBPackedFoundEntry* cKRDBPackedEditIndex::Find(const cKRResKey& key, bool matchAnyHigh,
                                                         bool fallBackToZero) const {
    auto exact = mEntries.find(key);
    if (exact != mEntries.end()) return &exact->second;
    const bool anyHigh = matchAnyHigh && key.mHighInstance == 0;
    const bool zeroHigh = fallBackToZero && key.mHighInstance != 0;
    if (!anyHigh && !zeroHigh) return nullptr;
    // The two fallbacks exclude each other, as one needs a high word of 0 and the other a high
    // word that is not 0. This one knows the full key it wants, so a second lookup does.
    if (zeroHigh) {
        auto zero = mEntries.find(cKRResKey(key.mType, key.mGroup, key.mInstance, 0));
        return zero == mEntries.end() ? nullptr : &zero->second;
    }
    // Any high word: the candidate with the smallest one, as the grouped form gives.
    const cKRDBPackedFoundEntry* best = nullptr;
    uint32_t bestHigh = 0;
    // The table finds whole keys only, so an unknown high word takes a walk over all entries.
    // Table order is arbitrary; taking the smallest high word makes the result independent of it.
    for (const auto& [k, e] : mEntries) {
        if (k.mType != key.mType || k.mGroup != key.mGroup || k.mInstance != key.mInstance) continue;
        if (!best || k.mHighInstance < bestHigh) {
            best = &e;
            bestHigh = k.mHighInstance;
        }
    }
    return best;
}

void cKRDBPackedEditIndex::Insert(const cKRResKey& key, const cKRDBPackedFoundEntry& entry) {
    // An entry already stored under the key stays unchanged, as emplace does not overwrite;
    // replacing one takes a Remove first.
    mEntries.emplace(key, entry);
}

bool cKRDBPackedEditIndex::Remove(const cKRResKey& key, cKRDBPackedFoundEntry& removed, bool matchAnyHigh,
                                  bool fallBackToZero) {
    // A fallback can pick an entry whose high word differs from the key's: for high word 0 with
    // matchAnyHigh, the entry with the smallest high word goes. The caller gets its offset and
    // sizes, but not its key.
    const cKRDBPackedFoundEntry* found = Find(key, matchAnyHigh, fallBackToZero);
    if (!found) return false;
    removed = *found;
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        // Erasing needs an iterator and Find gives only the entry's address, so the walk looks for
        // the entry at that address. The copy was taken before, because erase destroys the entry.
        if (&it->second == found) {
            mEntries.erase(it);
            return true;
        }
    }
    return false;
}

void cKRDBPackedEditIndex::SetDecompressedSize(const cKRResKey& key, uint32_t size) {
    auto it = mEntries.find(key);
    if (it == mEntries.end()) return;
    // Only the low 31 bits change: size 0x400 on a committed entry gives 0x80000400.
    it->second.mSizeWord = (it->second.mSizeWord & kKRPackedCommittedBit) | (size & kKRPackedSizeMask);
}

bool cKRDBPackedEditIndex::AllInside(uint64_t first, uint64_t end) const {
    for (const auto& [key, e] : mEntries) {
        if (e.mStoredSize == 0) continue;
        if (e.mOffset < first || uint64_t(e.mOffset) + e.mStoredSize > end) return false;
    }
    return true;
}

bool cKRDBPackedEditIndex::NoOverlap(uint64_t offset, uint64_t size) const {
    if (size == 0) return true;
    for (const auto& [key, e] : mEntries) {
        if (e.mStoredSize == 0) continue;
        // Both ranges exclude their end, so a block starting at 196 does not overlap an entry that
        // covers 96 up to 196.
        if (e.mOffset < offset + size && offset < uint64_t(e.mOffset) + e.mStoredSize) return false;
    }
    return true;
}

bool cKRDBPackedEditIndex::BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count,
                                            cIKRResKeyConverter* converter) {
    mEntries.clear();
    mEntries.reserve(std::max<uint32_t>(count, 100));
    for (uint32_t i = 0; i < count; ++i) {
        const auto& e = entries[i];
        // Of entries with equal keys the first one stays, which is also the one the bucket form's
        // Find returns.
        mEntries.emplace(KRFromStoredKey(converter, e.mKey),
                         cKRDBPackedFoundEntry{e.mOffset, e.mStoredSize, e.mSizeWord | kKRPackedCommittedBit});
    }
    return true;
}

void cKRDBPackedEditIndex::ExportEntries(std::vector<cKRDBPackedEntry28>& out, cIKRResKeyConverter* converter) const {
    out.reserve(out.size() + mEntries.size());
    for (const auto& [key, e] : mEntries) {
        out.push_back(cKRDBPackedEntry28{KRToStoredKey(converter, key), e.mOffset, e.mStoredSize, e.mSizeWord});
    }
}

void cKRDBPackedEditIndex::MarkAllCommitted() {
    for (auto& [key, e] : mEntries) e.mSizeWord |= kKRPackedCommittedBit;
}
