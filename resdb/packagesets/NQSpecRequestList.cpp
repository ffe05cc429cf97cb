#include "resdb/packagesets/NQPrefetchRequestList.h"

#include "framework/log/BQDebugMessage.h"

#include <utility>

uint32_t cNQPrefetchRequestList::Count(const cKRResKey& key) const {
    const auto slot = mIndex.find(key);
    return slot == mIndex.end() ? 0 : slot->second.count;
}

cNQPrefetchRequestList::iterator cNQPrefetchRequestList::Find(const cKRResKey& key) {
    const auto slot = mIndex.find(key);
    if (slot == mIndex.end()) return mEntries.end();
    if (slot->second.count == 1) return slot->second.only;
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
        if (it->key == key) return it;
    return mEntries.end();
}

cNQPrefetchRequestList::iterator cNQPrefetchRequestList::Insert(iterator position, cNQPrefetchRequest request) {
    const iterator entry = mEntries.insert(position, std::move(request));
    cSlot& slot = mIndex[entry->key];
    if (++slot.count == 1) slot.only = entry;
    return entry;
}

cNQPrefetchRequestList::iterator cNQPrefetchRequestList::Erase(iterator position) {
    const auto slot = mIndex.find(position->key);
    KR_ASSERT(slot != mIndex.end());
    const iterator next = mEntries.erase(position);
    if (--slot->second.count == 0) {
        mIndex.erase(slot);
    } else if (slot->second.count == 1) {
        // The one left becomes the key's only entry again.
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (it->key != slot->first) continue;
            slot->second.only = it;
            break;
        }
    }
    return next;
}

cNQPrefetchRequest cNQPrefetchRequestList::TakeFront() {
    cNQPrefetchRequest first = std::move(mEntries.front());
    // The moved-from entry keeps its key (a plain value), so the index still finds it.
    Erase(mEntries.begin());
    return first;
}

void cNQPrefetchRequestList::Clear() {
    mEntries.clear();
    mIndex.clear();
}
