/*
 * Looks up, stores and evicts cached part skins in one map, where Store makes room before it
 * inserts, so the map never outgrows its capacity.
 */
#include "characters/builder/NQCharacterPartCache.h"

cNQCharacterPartCache::sEntry* cNQCharacterPartCache::Find(const cKRResKey& key) {
    auto found = mEntries.find(key);
    return found == mEntries.end() ? nullptr : &found->second;
}

cNQCharacterPartCache::sEntry* cNQCharacterPartCache::FindSkin(const cISkinExtension* skin) {
    for (auto& [key, entry] : mEntries)
        if (entry.skin.Get() == skin) return &entry;
    return nullptr;
}

void cNQCharacterPartCache::Store(const cKRResKey& key, cICompositionTreeNode* model, cISkinExtension* skin) {
    // Replacing a stored key evicts nothing, as the map does not grow; a twelfth key pushes one
    // out.
    if (!Contains(key) && mEntries.size() >= kCapacity) EvictOldest();
    sEntry& entry = mEntries[key];
    entry.model = cKRAutoRef<cICompositionTreeNode>(model);
    entry.skin = cKRAutoRef<cISkinExtension>(skin);
    // The old bindings belong to the skin just replaced.
    entry.bindings.clear();
    Touch(entry);
}

void cNQCharacterPartCache::EvictOldest() {
    auto oldest = mEntries.begin();
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
        if (it->second.stamp < oldest->second.stamp) oldest = it;
    if (oldest != mEntries.end()) mEntries.erase(oldest);
}
