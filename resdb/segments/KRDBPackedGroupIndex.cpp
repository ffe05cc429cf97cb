/*
 * Packs a list of full entries into flat arrays and answers key lookups from them.
 * BuildFromEntries gives each (type, group) pair one slot and one contiguous run of entries; a
 * lookup goes from the hash to a slot, along its chain, then into that run. A run ends where the
 * next slot's run begins, so slots and entries must be laid out in the same order. After a build
 * only decompressed sizes can change, and sizes must be read through StoredSizeOf and
 * DecompressedSizeOf because the 16-bit fields may hold an overflow position instead.
 */
#include "resdb/segments/KRDBPackedGroupIndex.h"

#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct TypeGroup {
    uint32_t mType;
    uint32_t mGroup;
    bool operator==(const TypeGroup&) const = default;
};
struct TypeGroupHash {
    // Used only while building, to gather entries by pair; equal sums such as (1, 4) and (2, 3)
    // are told apart by operator==.
    size_t operator()(const TypeGroup& g) const { return g.mType + g.mGroup; }
};

}  // namespace

uint64_t cKRDBPackedGroupIndex::GetTotalStoredSize() const {
    uint64_t total = 0;
    for (const auto& e : mEntries) total += StoredSizeOf(e);
    return total;
}

uint64_t cKRDBPackedGroupIndex::GetTotalDecompressedSize() const {
    uint64_t total = 0;
    for (const auto& e : mEntries) total += DecompressedSizeOf(e);
    return total;
}

// Entries with a stored size of 0 still count here with their offset, whereas AllInside and
// NoOverlap skip them.
uint64_t cKRDBPackedGroupIndex::GetEndOfData() const {
    uint64_t end = 0;
    for (const auto& e : mEntries) end = std::max(end, uint64_t(e.mOffset) + StoredSizeOf(e));
    return end;
}

uint64_t cKRDBPackedGroupIndex::GetMemoryUse() const {
    // Counts capacity rather than size, so reserved but unused room is included.
    return sizeof(*this) + mEntries.capacity() * sizeof(CompactEntry) + mOverflow.capacity() * sizeof(Overflow) +
           mSlots.capacity() * sizeof(Slot);
}

void cKRDBPackedGroupIndex::CollectTypes(cKRDBPackedTypeSet& types) const {
    // Walking slots visits each pair once instead of each entry. The bound is mSlotCount, not
    // mSlots.size(), because the sentinel's zero type is not a real one.
    for (uint32_t s = 0; s < mSlotCount; ++s) types.insert(mSlots[s].mType);
}

void cKRDBPackedGroupIndex::CollectGroups(cKRDBPackedTypeSet& groups) const {
    for (uint32_t s = 0; s < mSlotCount; ++s) groups.insert(mSlots[s].mGroup);
}

uint32_t cKRDBPackedGroupIndex::ListKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) const {
    std::vector<cKRDBPackedEntry28> entries;
    // Makes a temporary full-form copy of all entries, so the cost grows with the index even when
    // only a count is wanted.
    ExportEntries(entries, nullptr);
    return KRPackedListKeys(entries, list, filter);
}

int32_t cKRDBPackedGroupIndex::FindSlot(uint32_t type, uint32_t group) const {
    if (mSlotCount == 0) return -1;
    // Must match the home slot computed in BuildFromEntries, including the 32-bit wrap of the sum;
    // otherwise groups that are present would not be found. The slot may hold a group borrowed
    // from another chain, so both type and group are compared.
    int32_t slot = int32_t((type + group) % mSlotCount);
    // A damaged chain cannot loop forever: no chain is longer than the slot count.
    for (uint32_t steps = 0; slot != -1 && steps <= mSlotCount; ++steps) {
        const Slot& s = mSlots[size_t(slot)];
        if (s.mType == type && s.mGroup == group) return slot;
        slot = s.mNext;
    }
    return -1;
}

// Tries a binary search for the exact key, then a linear scan of the same group if one of the two
// relaxed matches applies. The two exclude each other, as one needs a high word of 0 in the key
// and the other a nonzero one.
const cKRDBPackedFoundEntry* cKRDBPackedGroupIndex::Find(const cKRResKey& key, bool matchAnyHigh,
                                                          bool fallBackToZero) const {
    const int32_t slot = FindSlot(key.mType, key.mGroup);
    if (slot < 0) return nullptr;
    const auto first = mEntries.begin() + mSlots[size_t(slot)].mFirst;
    // Reading slot + 1 is valid for the last slot too, thanks to the sentinel.
    const auto last = mEntries.begin() + mSlots[size_t(slot) + 1].mFirst;
    auto it = std::lower_bound(first, last, key, [](const CompactEntry& e, const cKRResKey& k) {
        if (e.mHighInstance != k.mHighInstance) return e.mHighInstance < k.mHighInstance;
        return e.mInstance < k.mInstance;
    });
    const CompactEntry* found = nullptr;
    if (it != last && it->mInstance == key.mInstance && it->mHighInstance == key.mHighInstance) {
        found = &*it;
    } else {
        const bool anyHigh = matchAnyHigh && key.mHighInstance == 0;
        const bool zeroHigh = fallBackToZero && key.mHighInstance != 0;
        if (anyHigh || zeroHigh) {
            // Sorted by high word first, so the first match has the smallest high word.
            for (auto scan = first; scan != last; ++scan) {
                if (scan->mInstance != key.mInstance) continue;
                if (anyHigh || scan->mHighInstance == 0) {
                    found = &*scan;
                    break;
                }
            }
        }
    }
    if (!found) return nullptr;
    // The compact entry has no 32-bit sizes to point at, so the result is unpacked into the one
    // shared mResult, which the next successful lookup overwrites. The committed bit is set
    // unconditionally because this form does not store it.
    mResult.mOffset = found->mOffset;
    mResult.mStoredSize = StoredSizeOf(*found);
    mResult.mSizeWord = (DecompressedSizeOf(*found) & kKRPackedSizeMask) | kKRPackedCommittedBit;
    return &mResult;
}

// Returns the first match in the run, which for duplicate keys is the same entry that Find's
// lower_bound reaches. The pointer goes straight into mEntries, so it lets the caller change the
// entry in place.
cKRDBPackedGroupIndex::CompactEntry* cKRDBPackedGroupIndex::FindExact(const cKRResKey& key) {
    const int32_t slot = FindSlot(key.mType, key.mGroup);
    if (slot < 0) return nullptr;
    for (uint32_t i = mSlots[size_t(slot)].mFirst; i < mSlots[size_t(slot) + 1].mFirst; ++i) {
        CompactEntry& e = mEntries[i];
        if (e.mInstance == key.mInstance && e.mHighInstance == key.mHighInstance) return &e;
    }
    return nullptr;
}

void cKRDBPackedGroupIndex::SetDecompressedSize(const cKRResKey& key, uint32_t size) {
    CompactEntry* e = FindExact(key);
    if (!e) return;
    size &= kKRPackedSizeMask;
    // An entry already in the overflow table stays there, even when the new size would fit inline.
    if (e->mSize16 == kOverflowMark) {
        mOverflow[e->mAux16].mDecompressedSize = size;
    } else if (size <= kInlineMax) {
        e->mAux16 = uint16_t(size);
    } else if (mOverflow.size() < kOverflowMark) {
        // The stored size has to be copied before mSize16 is overwritten by the mark. An entry
        // with stored size 0x100 given size 0x20000 becomes the overflow pair {0x100, 0x20000},
        // with mAux16 holding its position.
        mOverflow.push_back(Overflow{e->mSize16, size});
        e->mSize16 = kOverflowMark;
        e->mAux16 = uint16_t(mOverflow.size() - 1);
    }
    // With the overflow table full the size cannot be recorded in this form; the
    // segment makes its index editable before any change that would need it.
}

bool cKRDBPackedGroupIndex::AllInside(uint64_t first, uint64_t end) const {
    for (const auto& e : mEntries) {
        const uint32_t stored = StoredSizeOf(e);
        if (stored == 0) continue;
        if (e.mOffset < first || uint64_t(e.mOffset) + stored > end) return false;
    }
    return true;
}

bool cKRDBPackedGroupIndex::NoOverlap(uint64_t offset, uint64_t size) const {
    if (size == 0) return true;
    for (const auto& e : mEntries) {
        const uint32_t stored = StoredSizeOf(e);
        if (stored == 0) continue;
        // Both ranges are half-open, so touching is allowed: an entry at 100 of 50 bytes does not
        // overlap a block at 150.
        if (e.mOffset < offset + size && offset < uint64_t(e.mOffset) + stored) return false;
    }
    return true;
}

// Gathers entries by group, assigns the groups to slots, then writes the sorted runs in slot
// order. A failed build leaves the index empty, since entries and slots are filled only after the
// last point of failure.
bool cKRDBPackedGroupIndex::BuildFromEntries(const cKRDBPackedEntry28* entries, uint32_t count,
                                             cIKRResKeyConverter* converter) {
    mEntries.clear();
    mOverflow.clear();
    mSlots.clear();
    mSlotCount = 0;

    struct Group {
        TypeGroup mId;
        std::vector<CompactEntry> mEntries;
    };
    std::vector<Group> groups;
    std::unordered_map<TypeGroup, uint32_t, TypeGroupHash> groupOf;
    groupOf.reserve(100);
    for (uint32_t i = 0; i < count; ++i) {
        const cKRResKey key = KRFromStoredKey(converter, entries[i].mKey);
        const TypeGroup id{key.mType, key.mGroup};
        // groups.size() is the position a new group would get; for a known pair emplace changes
        // nothing and where gives the existing position.
        auto [where, added] = groupOf.emplace(id, uint32_t(groups.size()));
        if (added) groups.push_back(Group{id, {}});
        const uint32_t stored = entries[i].mStoredSize;
        const uint32_t decompressed = entries[i].mSizeWord & kKRPackedSizeMask;
        CompactEntry compact{key.mInstance, key.mHighInstance, entries[i].mOffset, 0, 0};
        // Both sizes must fit, because an overflow position takes over the aux field. A stored
        // size of 0xFFFF goes to the table as well, as inline it would read as the mark.
        if (stored <= kInlineMax && decompressed <= kInlineMax) {
            compact.mSize16 = uint16_t(stored);
            compact.mAux16 = uint16_t(decompressed);
        } else {
            // 16-bit positions: a larger overflow table does not fit this form.
            if (mOverflow.size() >= kOverflowMark) {
                mOverflow.clear();
                return false;
            }
            compact.mSize16 = kOverflowMark;
            compact.mAux16 = uint16_t(mOverflow.size());
            mOverflow.push_back(Overflow{stored, decompressed});
        }
        groups[where->second].mEntries.push_back(compact);
    }

    const uint32_t n = uint32_t(groups.size());
    mSlotCount = n;
    // The extra slot is the sentinel that closes the last run; every chain starts out ended with
    // -1.
    mSlots.assign(size_t(n) + 1, Slot{0, 0, 0, -1});
    if (n == 0) return true;

    // Home lists: the groups whose hash lands on each slot.
    std::vector<std::vector<uint32_t>> home(n);
    for (uint32_t g = 0; g < n; ++g) home[(groups[g].mId.mType + groups[g].mId.mGroup) % n].push_back(g);

    std::vector<uint32_t> slotGroup(n);
    uint32_t scan = 0;
    for (uint32_t s = 0; s < n; ++s) {
        if (!home[s].empty()) {
            slotGroup[s] = home[s].front();
            continue;
        }
        // Borrow the last group of the first list (from a moving start) that has two or
        // more, and chain this slot behind that group's home slot.
        while (home[scan].size() < 2) ++scan;
        const uint32_t g = home[scan].back();
        home[scan].pop_back();
        slotGroup[s] = g;
        mSlots[s].mNext = mSlots[scan].mNext;
        mSlots[scan].mNext = int32_t(s);
    }

    mEntries.reserve(count);
    for (uint32_t s = 0; s < n; ++s) {
        Group& group = groups[slotGroup[s]];
        mSlots[s].mType = group.mId.mType;
        mSlots[s].mGroup = group.mId.mGroup;
        mSlots[s].mFirst = uint32_t(mEntries.size());
        // Find's binary search relies on this order. Stability keeps duplicate keys in input
        // order, so the earliest one is the one found.
        std::stable_sort(group.mEntries.begin(), group.mEntries.end(), [](const CompactEntry& a, const CompactEntry& b) {
            if (a.mHighInstance != b.mHighInstance) return a.mHighInstance < b.mHighInstance;
            return a.mInstance < b.mInstance;
        });
        mEntries.insert(mEntries.end(), group.mEntries.begin(), group.mEntries.end());
    }
    mSlots[n].mFirst = uint32_t(mEntries.size());
    return true;
}

// Appends in slot order, not in the order the entries had when the index was built.
void cKRDBPackedGroupIndex::ExportEntries(std::vector<cKRDBPackedEntry28>& out,
                                          cIKRResKeyConverter* converter) const {
    out.reserve(out.size() + mEntries.size());
    for (uint32_t s = 0; s < mSlotCount; ++s) {
        for (uint32_t i = mSlots[s].mFirst; i < mSlots[s + 1].mFirst; ++i) {
            const CompactEntry& e = mEntries[i];
            const cKRResKey key(mSlots[s].mType, mSlots[s].mGroup, e.mInstance, e.mHighInstance);
            out.push_back(cKRDBPackedEntry28{KRToStoredKey(converter, key), e.mOffset, StoredSizeOf(e),
                                             (DecompressedSizeOf(e) & kKRPackedSizeMask) | kKRPackedCommittedBit});
        }
    }
}
