#pragma once
#include "framework/com/KRSTLAllocator.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class cIKRUnknown;

// A window's properties: {id, referenced object} in ascending id order, in one block of the
// framework heap. A window holds a handful (a layout's windows four each), where a tree
// spent a node, an allocation and a rebalancing on each and a walk of nodes to drop them.
// The table only files the pointers; the window takes and gives back the references.
class cKRWinPropertyTable {
public:
    using tEntry = std::pair<uint32_t, cIKRUnknown*>;
    using tEntries = std::vector<tEntry, cKRSTLAllocator<tEntry>>;

    // The object under the id, or null.
    cIKRUnknown* Find(uint32_t id) const {
        const auto at = LowerBound(id);
        return at != mEntries.end() && at->first == id ? at->second : nullptr;
    }
    bool Contains(uint32_t id) const { return Find(id) != nullptr; }
    // Takes the entry out: its object (the caller's to release), or null.
    cIKRUnknown* Take(uint32_t id) {
        const auto at = LowerBound(id);
        if (at == mEntries.end() || at->first != id) return nullptr;
        cIKRUnknown* object = at->second;
        mEntries.erase(at);
        return object;
    }
    // Files the object (not null) under the id, over any pointer filed there.
    void Put(uint32_t id, cIKRUnknown* object) {
        if (mEntries.empty()) mEntries.reserve(kFirstRoom);
        const auto at = LowerBound(id);
        if (at != mEntries.end() && at->first == id)
            mEntries[size_t(at - mEntries.begin())].second = object;
        else
            mEntries.insert(at, tEntry{id, object});
    }
    // Every entry, leaving the table empty.
    tEntries TakeAll() { return std::exchange(mEntries, {}); }
    const tEntries& Entries() const { return mEntries; }

private:
    static constexpr size_t kFirstRoom = 4;

    tEntries::const_iterator LowerBound(uint32_t id) const {
        return std::lower_bound(mEntries.begin(), mEntries.end(), id,
                                [](const tEntry& entry, uint32_t key) { return entry.first < key; });
    }

    tEntries mEntries;
};
