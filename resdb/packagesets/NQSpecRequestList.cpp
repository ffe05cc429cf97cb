/*
 * Keeps a list of requests and its index by key in step. Inserting and erasing adjust the key's
 * count along with the list, and taking the front entry goes through Erase for that reason. A slot
 * can keep an iterator because list iterators stay valid while other entries come and go.
 */
#include "resdb/packagesets/NQSpecRequestList.h"

#include "framework/log/BQDebugMessage.h"

#include <utility>

uint32_t cNQSpecRequestList::Count(const cKRResKey& key) const {
    const auto slot = mIndex.find(key);
    return slot == mIndex.end() ? 0 : slot->second.count;
}

cNQSpecRequestList::iterator cNQSpecRequestList::Find(const cKRResKey& key) {
    const auto slot = mIndex.find(key);
    if (slot == mIndex.end()) return mEntries.end();
    // The stored iterator may be used only at a count of one; with more entries it can point at a
    // later one, or at one already erased.
    if (slot->second.count == 1) return slot->second.only;
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
        if (it->key == key) return it;
    return mEntries.end();
}

cNQSpecRequestList::iterator cNQSpecRequestList::Insert(iterator position, cNQSpecRequest request) {
    const iterator entry = mEntries.insert(position, std::move(request));
    cSlot& slot = mIndex[entry->key];
    if (++slot.count == 1) slot.only = entry;
    return entry;
}

cNQSpecRequestList::iterator cNQSpecRequestList::Erase(iterator position) {
    // Looked up before the list entry is destroyed, since the lookup reads that entry's key. The
    // slot has its own copy of the key for the walk below.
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

cNQSpecRequest cNQSpecRequestList::TakeFront() {
    cNQSpecRequest first = std::move(mEntries.front());
    // The moved-from entry keeps its key (a plain value), so the index still finds it.
    Erase(mEntries.begin());
    return first;
}

void cNQSpecRequestList::Clear() {
    mEntries.clear();
    mIndex.clear();
}
