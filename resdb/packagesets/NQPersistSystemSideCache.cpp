/*
 * Keeps lists of 32-bit words under a tag and then a resource key. Both functions hold the same
 * lock for their whole run.
 */
#include "resdb/packagesets/NQPersistSystem.h"

#include "framework/threads/KRAutoLock.h"

bool cNQPersistSystem::GetSideCacheEntry(uint32_t tag, const cKRResKey& key, std::vector<uint32_t>& out) {
    cKRAutoLock hold(&mSideCacheLock);
    auto blocks = mSideCache.find(tag);
    if (blocks == mSideCache.end()) return false;
    auto entry = blocks->second.find(key);
    if (entry == blocks->second.end()) return false;
    // Copied while the lock is held, so the caller's list is independent of later changes; a miss
    // leaves out untouched.
    out = entry->second;
    return true;
}

void cNQPersistSystem::SetSideCacheEntry(uint32_t tag, const cKRResKey& key, const std::vector<uint32_t>& data) {
    cKRAutoLock hold(&mSideCacheLock);
    // Storing an empty list erases the entry, so a later lookup misses.
    if (data.empty()) {
        auto blocks = mSideCache.find(tag);
        if (blocks != mSideCache.end()) blocks->second.erase(key);
        return;
    }
    mSideCache[tag][key] = data;
}
